#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>
#include <vector>

/** Turns a raw MIDI byte stream (a serial line, a raw MIDI device, a socket)
    into complete messages:
    - SysEx from 0xf0 to 0xf7, delivered whole; one interrupted by a status
      byte, or longer than maxSysExSize, is dropped;
    - real-time bytes 0xf8 to 0xff, delivered alone the moment they arrive,
      also in the middle of another message;
    - channel and system common messages framed by their lengths, with running
      status for channel messages;
    - data bytes with no status to belong to, 0xf7 outside SysEx and the
      undefined 0xf4 and 0xf5 are skipped.
    Any byte sequence is safe: nothing is delivered that is not well formed.
*/
class MidiStreamAssembler
{
public:
    using Delivery = std::function<void (const juce::MidiMessage&)>;

    static constexpr size_t maxSysExSize = 1 << 20;

    explicit MidiStreamAssembler (Delivery deliveryToUse);

    void feed (const juce::uint8* bytes, size_t count);

    /** Forgets a partial message and the running status. */
    void reset();

private:
    void handleStatus (juce::uint8 status);
    void handleData (juce::uint8 data);
    void deliver (const juce::uint8* bytes, size_t size);

    Delivery delivery;
    std::vector<juce::uint8> sysex;
    bool inSysEx = false, sysExTooLong = false;

    juce::uint8 message[3] {};
    int filled = 0; // bytes of `message` collected, status included
    int needed = 0; // bytes the current message needs, status included
    juce::uint8 runningStatus = 0;
};
