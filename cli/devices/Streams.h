#pragma once

#include "midi/RawMidiStreamPort.h"

#include <map>
#include <mutex>

/** The raw MIDI byte streams of --port PATH (once for each unit with flash
    --all), each offered as a port named and identified by its path. A stream
    whose other end went away (a gadget unbound, a server gone) is opened anew
    when asked, so a device that comes back is found again. Thread-safe: a unit
    waiting for its device reopens its own stream on its own thread.
*/
class Streams
{
public:
    Streams (juce::StringArray paths, int baudRate);

    /** Opens each stream not open yet; returns whether every one is open
        (problemWith says why one is not).
    */
    bool openMissing();

    /** Opens the stream at `path` anew when its other end has gone (the
        engine must have closed its ports on it first). True when it is open
        now; otherwise `problem` says why.
    */
    bool reopenIfGone (const juce::String& path, juce::String& problem);

    /** Why the stream at `path` could not be opened the last time; empty once it is open. */
    juce::String problemWith (const juce::String& path) const;

private:
    bool open (const juce::String& path, juce::String& problem);

    const juce::StringArray paths;
    const int baudRate;

    mutable std::mutex lock; // guards the two below: the command's thread and waiting units open streams
    std::map<juce::String, std::unique_ptr<RawMidiStreamPort>> opened;
    std::map<juce::String, juce::String> problems;

    JUCE_DECLARE_NON_COPYABLE (Streams)
};
