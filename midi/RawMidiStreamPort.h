#pragma once

#include "midi/MidiStreamAssembler.h"
#include "midi/VirtualMidiPorts.h"

/** A raw MIDI byte stream offered as one virtual input and one virtual output,
    both named and identified by the stream's path: an ALSA raw MIDI device
    (/dev/snd/midiC*D*), a serial port (switched to raw mode) or a Unix domain
    socket (connected to as a client). Incoming bytes are assembled into
    complete messages; outgoing messages are written whole.
    Available where the system has POSIX streams (not on Windows).
*/
class RawMidiStreamPort : private juce::Thread
{
public:
    /** Opens the stream at `path`; null, with a reason in `error`, when it cannot. */
    static std::unique_ptr<RawMidiStreamPort> open (const juce::String& path, juce::String& error);

    ~RawMidiStreamPort() override;

    const juce::String& getIdentifier() const { return path; }

private:
    RawMidiStreamPort (int fd, bool isSocket, const juce::String& path);

    void run() override;
    void writeMessage (const juce::MidiMessage& message);

    const int fd;
    const bool isSocket;
    const juce::String path;
    MidiStreamAssembler assembler;
    std::unique_ptr<VirtualMidiInputSource> input;
    std::unique_ptr<VirtualMidiOutputSink> output;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawMidiStreamPort)
};
