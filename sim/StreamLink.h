#pragma once

#include "midi/RawMidiStream.h"
#include "sim/DeviceLink.h"

#include <mutex>
#include <sys/types.h>
#include <utility>

/** A simulated device on a raw MIDI byte stream: the device's end of a real
    link. The path is a character device (the device side of a USB MIDI
    gadget, /dev/snd/midiC*D*, or a serial line), which is opened again
    whenever it comes back after going away, or a Unix domain socket, at which
    the link listens and serves one host at a time (a newer connection takes
    over from an older one). POSIX only.
*/
class StreamLink final : public DeviceLink,
                         private juce::Thread
{
public:
    /** A link for `path`; null, with the reason in `error`, when the path is
        neither a character device nor free for a socket (another program
        listens there).
    */
    static std::unique_ptr<StreamLink> create (const juce::String& path, const RawMidiStream::Options& options,
                                               juce::String& error);

    ~StreamLink() override;

    void connect (Receiver receiver) override;
    void sendToHost (const juce::MidiMessage& message) override;
    void plugIn() override;
    void unplug() override;
    bool isPluggedIn() const override;

    /** True while a stream to the host is open and has not ended. */
    bool isStreamOpen() const;

    /** Why the device could not be opened the last time it was tried; empty when it was. */
    juce::String lastOpenError() const;

    /** True when it was to listen at a socket and could not: nothing will ever connect. */
    bool cannotListen() const;

private:
    StreamLink (const juce::String& path, bool listens, const RawMidiStream::Options& options);

    void run() override;
    void acceptHost();
    void reopenDevice();
    void replaceStream (std::unique_ptr<RawMidiStream> newStream);

    const juce::String path;
    const bool listens;
    const RawMidiStream::Options options;
    Receiver receiver;
    int listener = -1;                     // the listening socket, used by the link's thread only
    std::pair<dev_t, ino_t> socketFile {}; // the file its socket made at the path, which it alone removes

    mutable std::mutex streamLock; // guards `stream` and `openError`: replacing against writing
    std::unique_ptr<RawMidiStream> stream;
    juce::String openError;
    std::atomic<bool> pluggedIn { false };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (StreamLink)
};
