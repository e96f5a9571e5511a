// libFuzzer target: any sequence of incoming MIDI messages into the engine's
// reply handling, while it awaits nothing, an identity reply or a device
// reply. Only an identity reply may change deviceIdentity, and only the reply
// of the kind awaited may change replyState, exactly as the rules say.
#include "dfu/MIDI_DFU.h"

#include <juce_events/juce_events.h>

namespace
{
// Made once and never destroyed: libFuzzer ends the process with exit(), and
// tearing JUCE down from static destructors is not something the tool does.
juce::ScopedJuceInitialiser_GUI* juceInitialiser = nullptr;
MIDI_DFU* engine = nullptr;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    juce::JUCEApplicationBase::createInstance = nullptr;
    juceInitialiser = new juce::ScopedJuceInitialiser_GUI(); // the engine's clock needs a message manager
    engine = new MIDI_DFU();
    return 0;
}

// The input is what is awaited (its first byte: 0 nothing, 1 an identity reply,
// 2 a device reply), then a list of messages, each a length byte followed by
// that many bytes.
extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;

    const auto awaited = (MIDI_DFU::AwaitedReply) (data[0] % 3);
    engine->awaitedReply = awaited;
    const juce::uint8 startIdentity[11] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x43, 0x44 };

    for (int i = 0; i < 11; ++i)
        engine->deviceIdentity[i] = startIdentity[i];

    engine->replyState = MIDI_DFU::replyNone;

    size_t at = 1;

    while (at < size)
    {
        const size_t wanted = data[at++];
        const size_t length = juce::jmin (wanted, size - at);
        const auto* m = data + at;
        at += length;

        if (length == 0)
            continue;

        juce::uint8 before[11], header[6];

        for (int i = 0; i < 11; ++i)
            before[i] = engine->deviceIdentity[i];

        const int identityBytes[] = { 0, 1, 2, 4, 5, 6 };

        for (int i = 0; i < 6; ++i)
            header[i] = before[identityBytes[i]];

        const int stateBefore = engine->replyState;

        // The rules, stated independently of the engine's code.
        const bool framed = length >= 2 && m[0] == 0xf0 && m[length - 1] == 0xf7;
        const bool identityReply = framed && length == 17 && m[1] == 0x7e && m[2] == 0x7f && m[3] == 0x06 && m[4] == 0x02;
        const bool deviceReply = framed && ! identityReply && length == 9 && std::memcmp (m + 1, header, 6) == 0;

        engine->handleIncomingMidiMessage (nullptr, juce::MidiMessage (m, (int) length));

        for (int i = 0; i < 11; ++i)
        {
            const juce::uint8 expected = identityReply ? m[5 + i] : before[i];

            if (engine->deviceIdentity[i] != expected)
                __builtin_trap();
        }

        const bool counts = (identityReply && awaited == MIDI_DFU::AwaitedReply::identity) || (deviceReply && awaited == MIDI_DFU::AwaitedReply::deviceReply);
        const int expectedState = ! counts        ? stateBefore
                                  : identityReply ? MIDI_DFU::replyAck
                                                  : (m[7] == 0x05 ? MIDI_DFU::replyAck : m[7] == 0x06 ? MIDI_DFU::replyNack
                                                                                                      : MIDI_DFU::replyOther);

        if (engine->replyState != expectedState)
            __builtin_trap();
    }

    return 0;
}
