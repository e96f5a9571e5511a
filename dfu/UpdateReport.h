#pragma once

#include <juce_core/juce_core.h>

/** How an update ended. */
enum class UpdateResult
{
    notRun,
    success,
    noDevice,
    fileMissing,
    fileChanged,      // the file is no longer what was inspected: nothing was sent
    checksumMismatch, // the image's SHA-256 is not the one required: nothing was sent
    readError,
    fileTooLarge,
    addressOutOfRange,
    timeOut,
    refused,
    aborted,
    stopped
};

/** One step of an update, as a value: where the update is, how far it has
    come and, at its end, how it ended. The engine reports every step as one
    (MIDI_DFU::updateReported) and makes the status line of it in one place
    (statusLine); a host decides what happened from these fields, never from
    the line's words.
*/
struct UpdateReport
{
    enum class Phase
    {
        erase,   // the block header is out and the device erases: "Wait Flash Erase..."
        data,    // a data message was acknowledged: "File Write Start..."
        finished // the update has ended: `result` says how
    };

    Phase phase = Phase::erase;
    UpdateResult result = UpdateResult::notRun; // set once phase is finished
    juce::uint32 address = 0;                   // the word address the line shows
    int seconds = 0;                            // whole seconds since the update began
    juce::int64 bytesWritten = 0;               // image bytes acknowledged so far
    juce::int64 totalBytes = 0;                 // the image's length
    bool inHeaderPhase = false;                 // finished while the block header was out
    bool deviceWentAway = false;                // a time-out because the device's ports left the lists

    bool isFinished() const { return phase == Phase::finished; }

    /** The status line the window shows for this step, exactly as the tool
        has always written it (typos included), through the translation the
        window installed (panel/WindowLanguage.h); English when none is.
    */
    juce::String statusLine() const;

    /** The same line in English whatever translation is installed: what the
        update record keeps, for the people who read it in support.
    */
    juce::String englishStatusLine() const;

private:
    juce::String lineIn (bool translated) const;
};
