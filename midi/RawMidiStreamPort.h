#pragma once

#include "midi/RawMidiStream.h"
#include "midi/VirtualMidiPorts.h"

/** A raw MIDI byte stream (RawMidiStream) offered as one virtual input and one
    virtual output, both named and identified by the stream's path, so the
    engine uses it like any other port. Available where the system has POSIX
    streams (not on Windows).
*/
class RawMidiStreamPort
{
public:
    /** Opens the stream at `path`; null, with a reason in `error`, when it cannot. */
    static std::unique_ptr<RawMidiStreamPort> open (const juce::String& path, const RawMidiStream::Options& options,
                                                    juce::String& error);

    ~RawMidiStreamPort();

    const juce::String& getIdentifier() const { return path; }

    /** The stream itself, for looking at its line settings. */
    const RawMidiStream& getStream() const { return *stream; }

private:
    explicit RawMidiStreamPort (const juce::String& path);

    const juce::String path;
    std::unique_ptr<VirtualMidiInputSource> input;
    std::unique_ptr<VirtualMidiOutputSink> output;
    std::unique_ptr<RawMidiStream> stream;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawMidiStreamPort)
};
