#include "dfu/MIDI_DFU.h"

namespace
{
// A 28-bit address or length as four 7-bit groups, most significant first.
juce::uint8* put28 (juce::uint8* out, int value)
{
    const auto v = (juce::uint32) value;
    *out++ = (juce::uint8) ((v >> 21) & 0x7f);
    *out++ = (juce::uint8) ((v >> 14) & 0x7f);
    *out++ = (juce::uint8) ((v >> 7) & 0x7f);
    *out++ = (juce::uint8) (v & 0x7f);
    return out;
}

// A 16-bit word as three 7-bit groups, most significant first.
juce::uint8* putWord (juce::uint8* out, juce::uint16 w)
{
    *out++ = (juce::uint8) (w >> 14);
    *out++ = (juce::uint8) ((w >> 7) & 0x7f);
    *out++ = (juce::uint8) (w & 0x7f);
    return out;
}

// Makes the body bytes, checksum included, add up to a multiple of 128.
juce::uint8 checksumOf (const juce::uint8* body, int count)
{
    unsigned sum = 0;

    for (int i = 0; i < count; ++i)
        sum += body[i];

    return (juce::uint8) ((0u - sum) & 0x7f);
}

// Byte value that fills the high half of the last word of an odd-sized chunk.
constexpr juce::uint8 padByte = 0xff;

const juce::uint8 identityRequestMessage[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
} // namespace

void MIDI_DFU::copyDeviceHeader (juce::uint8* header) const
{
    // Manufacturer ID, second byte of the family code, family member code.
    static constexpr int identityBytes[] = { 0, 1, 2, 4, 5, 6 };

    for (int i = 0; i < 6; ++i)
        header[i] = deviceIdentity[identityBytes[i]].load (std::memory_order_relaxed);
}

void MIDI_DFU::buildBlockHeader (int address, int lengthInWords, juce::uint8* body) const
{
    copyDeviceHeader (body);
    body[6] = 0x04;
    put28 (put28 (body + 7, address), lengthInWords);
    body[15] = checksumOf (body, 15);
}

int MIDI_DFU::buildDataMessage (int address, const juce::uint16* words, juce::uint8* body, int numWords) const
{
    jassert (numWords >= 0 && numWords <= chunkSize / 2);

    copyDeviceHeader (body);
    body[6] = 0x00;
    auto* out = put28 (body + 7, address);

    for (int i = 0; i < numWords; ++i)
        out = putWord (out, words[i]);

    const int checksumOffset = 11 + 3 * numWords;
    body[checksumOffset] = checksumOf (body, checksumOffset);
    return checksumOffset + 1;
}

void MIDI_DFU::sendDfuMessage (const juce::uint8* bytes, int address, int count, int messageType)
{
    juce::uint8 message[maxDataBodySize + 2];
    int size = 0;

    switch (messageType)
    {
        case identityRequest:
            std::memcpy (message, identityRequestMessage, sizeof (identityRequestMessage));
            size = (int) sizeof (identityRequestMessage);
            break;

        case blockHeader:
            buildBlockHeader (address, count, message + 1);
            size = blockHeaderBodySize + 2;
            break;

        case blockData:
        {
            jassert (bytes != nullptr && count >= 1 && count <= chunkSize);
            count = juce::jlimit (0, chunkSize, count);

            juce::uint16 words[chunkSize / 2];
            const int numWords = (count + 1) / 2;

            // Little-endian words; an odd last byte gets the pad byte as its high half.
            for (int i = 0; i < numWords; ++i)
            {
                // clang-format off
                const juce::uint8 low  = bytes[2 * i];
                const juce::uint8 high = (2 * i + 1 < count) ? bytes[2 * i + 1] : padByte;
                words[i] = (juce::uint16) (low | (high << 8));
                // clang-format on
            }

            size = buildDataMessage (address, words, message + 1, numWords) + 2;
            break;
        }

        default:
            return;
    }

    message[0] = 0xf0;
    message[size - 1] = 0xf7;
    sendWhole (message, size);
}

void MIDI_DFU::sendWhole (const juce::uint8* message, int size)
{
    if (midiOutput == nullptr)
        return;

    const juce::MidiMessage whole (message, size);
    traceMessage (true, whole);
    midiOutput->sendMessageNow (whole);
}
