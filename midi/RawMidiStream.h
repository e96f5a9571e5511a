#pragma once

#include "midi/MidiStreamAssembler.h"
#include "midi/SerialLine.h"

#include <juce_core/juce_core.h>

#include <atomic>
#include <functional>
#include <mutex>

/** A raw MIDI byte stream: an ALSA raw MIDI device (/dev/snd/midiC*D*), a
    serial line or a Unix domain socket. Incoming bytes are assembled into
    complete messages and handed to the receiver on the stream's own thread;
    outgoing messages are written whole. Nothing here can block for long: the
    stream is opened without waiting, and every write gives up after a time.
    The host's end (RawMidiStreamPort) and the simulated device's end
    (sim/StreamLink) are both built on it. POSIX only.
*/
class RawMidiStream : private juce::Thread
{
public:
    using Receiver = std::function<void (const juce::MidiMessage&)>;

    struct Options
    {
        int baudRate = SerialLine::midiBaudRate; // serial lines only
        int writeTimeoutMs = 2000;               // a message not taken whole by then is dropped

        /** Called once on the reading thread when the other end has gone (the
            stream ended or failed, as a raw MIDI device does when unplugged).
        */
        std::function<void()> whenGone;
    };

    /** Opens the stream at `path`: a character device (a raw MIDI device or a
        serial line, which is then set up for MIDI) or a Unix domain socket to
        connect to. Null, with the reason in `error`, when it cannot.
    */
    static std::unique_ptr<RawMidiStream> open (const juce::String& path, const Options& options,
                                                Receiver receiver, juce::String& error);

    /** What the path names, such that two paths of one stream give the same
        text: a character device by its device number (/dev/ttyUSB0 and its
        link under /dev/serial/by-id are one line), a socket by its file. Empty
        for a path that names nothing.
    */
    static juce::String deviceIdentityOf (const juce::String& path);

    /** Takes over a connected socket, such as one a server has accepted. */
    static std::unique_ptr<RawMidiStream> adoptSocket (int socket, const juce::String& name,
                                                       const Options& options, Receiver receiver);

    /** Stops the reading thread (which never runs the receiver again once this
        returns), puts a terminal's settings back as they were found, and
        closes the stream.
    */
    ~RawMidiStream() override;

    /** Writes the message whole. False when it was dropped: the other end has
        gone, or did not take the message within the write time-out.
    */
    bool write (const juce::MidiMessage& message);

    /** Stops the reading thread: neither the receiver nor whenGone is called
        once this returns. The destructor does it too.
    */
    void stopReading();

    /** False once the other end has gone: the stream ended or failed. */
    bool isConnected() const { return connected; }

    const juce::String& getPath() const { return path; }

    /** The descriptor, for looking at the line's settings. */
    int getDescriptor() const { return fd; }

private:
    RawMidiStream (int fd, bool isSocket, const juce::String& path, const Options& options, Receiver receiver);

    void run() override;

    const int fd;
    const bool isSocket;
    const juce::String path;
    const Options options;
    Receiver receiver;
    MidiStreamAssembler assembler; // used on the reading thread only
    std::mutex writeLock;          // one message at a time on the wire
    std::atomic<bool> connected { true };
    juce::MemoryBlock savedLineSettings; // a terminal's settings before it was set up for MIDI

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RawMidiStream)
};
