#pragma once

#include "dfu/MIDI_DFU.h"

#include <mutex>
#include <vector>

/** The engine with notifications that record what they were given, from any thread. */
class RecordingEngine : public MIDI_DFU
{
public:
    ~RecordingEngine() override;

    void showTargetDevice (juce::String text) override;
    void showStatus (juce::String text) override;
    void setUpdating (int isUpdating) override;

    juce::StringArray targetDeviceTexts() const;
    juce::StringArray statusLines() const;
    std::vector<int> updatingValues() const;
    juce::String lastStatus() const;

    /** True once the worker has reported setUpdating (0). */
    bool updateEnded() const;

private:
    mutable std::mutex lock;
    juce::StringArray targets, statuses;
    std::vector<int> updating;
};
