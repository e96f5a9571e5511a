#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <mutex>

/** --trace: every MIDI message the tool sends and receives, with the
    milliseconds since the program started and its direction, written to
    standard error as text, or with --json as JSON objects of the kind "midi".
    Called from any thread.
*/
class MidiTrace
{
public:
    explicit MidiTrace (bool asJson);

    /** `sent` is true for what this program sends, false for what it receives.
        `unit`, when not 0, is the unit of flash --all whose message it is.
    */
    void message (bool sent, const juce::MidiMessage& message, int unit = 0);

    static juce::String hexOf (const juce::MidiMessage& message);

private:
    const bool json;
    const double startMs;
    std::mutex lock; // one line at a time
};
