/*
 * Plays the receiving end of the update: it checks raw messages, writes accepted words to the
 * flash and builds the answers. An accepted block header erases its range and opens a block; each
 * data message must then start exactly where the last accepted one ended and stay within the
 * announced length. A refusal leaves the flash and the block position as they were, so the host
 * can go on with a corrected message.
 */
#include "sim/DeviceModel.h"

namespace
{
juce::uint32 read28 (const juce::uint8* p)
{
    // Four 7-bit groups, highest first: 00 20 00 00 gives 0x20 << 14 = 0x80000.
    return ((juce::uint32) p[0] << 21) | ((juce::uint32) p[1] << 14) | ((juce::uint32) p[2] << 7) | p[3];
}

bool allDataBytes (const juce::uint8* p, int count)
{
    for (int i = 0; i < count; ++i)
        if (p[i] > 0x7f)
            return false;

    return true;
}

bool sumsToZero (const juce::uint8* body, int count)
{
    unsigned sum = 0;

    for (int i = 0; i < count; ++i)
        sum += body[i];

    return (sum & 0x7f) == 0;
}
} // namespace

DeviceModel::DeviceModel (const DeviceIdentity& identityToUse)
    : identity (identityToUse)
{}

bool DeviceModel::isIdentityRequest (const juce::uint8* data, int size)
{
    // To any device ID.
    return size == 6 && data[0] == 0xf0 && data[1] == 0x7e && data[3] == 0x06 && data[4] == 0x01 && data[5] == 0xf7;
}

DeviceMessageKind DeviceModel::claimedKind (const juce::uint8* data, int size)
{
    return size > 8 && data[7] == 0x04 ? DeviceMessageKind::blockHeader : DeviceMessageKind::blockData;
}

std::array<juce::uint8, 6> DeviceModel::deviceHeader() const
{
    return { identity[0], identity[1], identity[2], identity[4], identity[5], identity[6] };
}

juce::MidiMessage DeviceModel::identityReply() const
{
    juce::uint8 answer[17] = { 0xf0, 0x7e, 0x7f, 0x06, 0x02 };
    std::copy (identity.begin(), identity.end(), answer + 5);
    answer[16] = 0xf7;
    return juce::MidiMessage (answer, 17);
}

juce::MidiMessage DeviceModel::deviceReply (int code) const
{
    juce::uint8 answer[9] = { 0xf0 };
    const auto header = deviceHeader();
    std::copy (header.begin(), header.end(), answer + 1);
    // The mask keeps the code a data byte, since a value above 0x7f would not be valid inside a
    // SysEx.
    answer[7] = (juce::uint8) (code & 0x7f);
    answer[8] = 0xf7;
    return juce::MidiMessage (answer, 9);
}

int DeviceModel::checkAndStore (const juce::uint8* data, int size, ReceivedMessage& record, juce::uint64& erasedBytes)
{
    record.kind = DeviceMessageKind::invalid;
    erasedBytes = 0;

    auto refuse = [&record] (const char* why) {
        record.refusal = why;
        return 0x06;
    };

    // Nine bytes leave a body of at least seven, which the header comparison and the read of the
    // command below rely on.
    if (size < 9 || data[size - 1] != 0xf7)
        return refuse ("framing");

    const auto* body = data + 1;
    const int bodySize = size - 2;

    if (! allDataBytes (body, bodySize))
        return refuse ("byte above 0x7f");

    const auto header = deviceHeader();

    if (std::memcmp (body, header.data(), 6) != 0)
        return refuse ("device header");

    const auto command = body[6];

    if (command == 0x04)
    {
        record.kind = DeviceMessageKind::blockHeader;

        if (size != 18)
            return refuse ("header length");

        if (! sumsToZero (body, bodySize))
            return refuse ("checksum");

        const auto start = read28 (body + 7);
        const auto length = read28 (body + 11);
        record.address = start;
        record.numWords = (int) length;

        flash.erase (start, length);
        blockOpen = true;
        // A new header also replaces a block that is still open, whose remaining words are then no
        // longer expected.
        nextAddress = start;
        blockEnd = start + length;
        erasedBytes = (juce::uint64) length * 2;
        return 0x05;
    }

    if (command != 0x00)
        return refuse ("command");

    record.kind = DeviceMessageKind::blockData;

    // A data message has 14 bytes besides its 3-byte words: 17 bytes carry 1 word, 398 carry the
    // most, 128.
    if (size < 17 || (size - 14) % 3 != 0 || (size - 14) / 3 > 128)
        return refuse ("data length");

    if (! sumsToZero (body, bodySize))
        return refuse ("checksum");

    const int numWords = (size - 14) / 3;
    const auto address = read28 (body + 7);
    record.address = address;
    record.numWords = numWords;

    if (! blockOpen)
        return refuse ("no block header");

    // Within a block, a message that was already accepted is refused when it is sent again,
    // because nextAddress has moved past it.
    if (address != nextAddress)
        return refuse ("address does not follow on");

    if ((juce::uint64) address + (juce::uint64) numWords > (juce::uint64) blockEnd)
        return refuse ("more words than announced");

    // A word travels as 2 + 7 + 7 bits, so its first byte is at most 3: 03 7f 7f makes 0xffff. The
    // whole message is checked before the first write, so a refused one stores no words.
    for (int i = 0; i < numWords; ++i)
        if (body[11 + 3 * i] > 0x03)
            return refuse ("word out of range");

    for (int i = 0; i < numWords; ++i)
    {
        const auto* g = body + 11 + 3 * i;
        flash.write (address + (juce::uint32) i, (juce::uint16) ((g[0] << 14) | (g[1] << 7) | g[2]));
    }

    nextAddress = address + (juce::uint32) numWords;
    return 0x05;
}
