#pragma once

#include "dfu/MIDI_DFU.h"

#include <mutex>
#include <vector>

/** Listens to an engine and records what it reports, from any thread. A test
    declares it before the engine it listens to, so the engine (whose
    destructor stops its threads) goes first:

        Recorder recorder;
        ListenedEngine engine { recorder };
*/
class Recorder : public MIDI_DFU::Listener
{
public:
    void deviceReported (const juce::String& text, bool answered) override;
    void updateReported (const UpdateReport& report) override;
    void updatingChanged (bool isUpdating) override;

    juce::StringArray targetDeviceTexts() const;
    juce::StringArray statusLines() const;
    std::vector<int> updatingValues() const;
    juce::String lastStatus() const;

    /** True once the worker has reported that it ended. */
    bool updateEnded() const;

private:
    mutable std::mutex lock; // guards what is recorded: the worker writes, the test reads
    juce::StringArray targets, statuses;
    std::vector<int> updating;
};
