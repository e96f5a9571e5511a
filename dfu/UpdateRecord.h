#pragma once

#include "dfu/FirmwareImage.h"
#include "dfu/UpdateReport.h"
#include "rules/FirmwareFileInfo.h"

#include <juce_audio_devices/juce_audio_devices.h>

#include <deque>
#include <map>
#include <mutex>
#include <vector>

/** The plain-text record of one update, for a support request: the program
    and platform, the MIDI ports listed and the pair chosen, the device's
    identity, the image, the status lines with their times, the wire in summary
    and in full around a refusal or the end of a failed update, and the result.
    Its size is bounded whatever the image: the data phase's status lines are
    kept at each tenth of the image, and at most maxExcerpts excerpts of the
    wire. It is written only to this machine.

    The host gives the context before the update; the engine's reports reach it
    from the update worker and the MIDI threads (every member is thread-safe).
*/
class UpdateRecord
{
public:
    static constexpr int maxExcerpts = 8;        // wire excerpts kept, each around one event
    static constexpr int messagesPerExcerpt = 6; // the messages before the event, and the event
    static constexpr int maxRecordsKept = 50;    // in the default folder, newest first

    explicit UpdateRecord (const juce::String& programName);

    //==============================================================================
    /** The ports listed, which pair was chosen (positions, the list's end for
        none) and why.
    */
    void setPorts (const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::Array<juce::MidiDeviceInfo>& outputs,
                   int chosenInput, int chosenOutput, const juce::String& why);

    /** The image as the host inspected it, and the start address it uses. The
        SHA-256 the record shows is of `image`'s copy, the bytes sent, taken
        when the record is written; the file is never read again for it.
    */
    void setImage (std::shared_ptr<const FirmwareImage> image, const FirmwareFileInfo& info, int startAddress);

    /** The command line's exit status, when there is one. */
    void setExitStatus (int status);

    //==============================================================================
    /** A line of the host's own among the status lines ("Attempt 2 of 3"). */
    void addLine (const juce::String& line);

    void deviceReported (const juce::String& text, bool answered);
    void updateReported (const UpdateReport& report);
    void messageTraced (bool sent, const juce::MidiMessage& message);

    //==============================================================================
    juce::String text() const;

    /** Writes the record into the file the path names (through a link, into
        a device or a FIFO someone reads, or a regular file made or emptied for
        it, in a folder that is there), never putting a file of its own in
        place of what is there; false when it cannot.
    */
    bool writeTo (const juce::File& file) const;

    /** Writes the record as a new file into the folder, then deletes the
        oldest records there beyond maxRecordsKept, newest first by the time in
        their names; a record this process wrote is never deleted (a command
        names the records it wrote). The file written, or none.
    */
    juce::File writeInto (const juce::File& folder) const;

    /** Where records go: Linux $XDG_STATE_HOME/tonflasher (by default, and
        when the variable is not an absolute path, ~/.local/state/tonflasher,
        the home folder from $HOME when that is an absolute path, else from
        the user database), Windows %LOCALAPPDATA%\Tonflasher. None when no
        home folder can be found.
    */
    static juce::File defaultFolder();

private:
    struct Traced
    {
        juce::int64 number;
        double ms;
        bool sent;
        juce::MemoryBlock bytes;
    };

    void addExcerpt (const juce::String& heading);
    void addStatusLine (const juce::String& line);
    juce::String imageChecksum() const;

    double sinceStartMs() const;

    mutable std::mutex lock; // guards everything below: the worker, the MIDI threads and the host write it
    const double startMs;
    const juce::Time startTime;
    juce::StringArray context, statusLines, excerpts;
    juce::String deviceName, identityReply, finalLine; // the device written, as it answered its handshake
    juce::String answeredIdentity;                     // the latest identity reply that answered a request
    bool identityAsked = false;                        // an identity request went out, and no reply has come since
    std::shared_ptr<const FirmwareImage> image;
    // The last status line, its time and how often it came again since: a
    // wait for the device (--retry) repeats one line about twice a second.
    juce::String lastLine, firstRepeatTime;
    int repeats = 0;
    UpdateResult result = UpdateResult::notRun;
    int exitStatus = -1;
    int lastTenth = -1, linesLeftOut = 0;
    bool inEraseWait = false; // the erase wait's first line is in
    int eraseLinesLeftOut = 0;
    int imageLine = -1; // the line of `context` the image's SHA-256 is added to
    int headersSent = 0, dataSent = 0, resends = 0, refusals = 0, otherReplies = 0;
    juce::MemoryBlock lastSentDfu;
    double awaitingReplySinceMs = -1.0;
    // Reply times as a count per tenth of a millisecond (the record shows one
    // decimal): a 64 MiB image has 262,144 replies, whose times kept one by
    // one would cost megabytes.
    std::map<juce::int64, juce::int64> replyTimeCounts;
    juce::int64 replies = 0;
    double minReplyMs = 0.0, maxReplyMs = 0.0;
    std::deque<Traced> recent; // the latest messages, up to messagesPerExcerpt
    juce::int64 tracedCount = 0, lastExcerpted = 0;
};
