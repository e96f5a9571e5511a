/*
 * Checks, byte for byte, the messages the engine puts on the wire. Each test hands an image,
 * address and count to the engine's sender, and a capture port returns what went out. The expected
 * bytes come from worked examples and from edge values of the 7-bit groups, the checksum and the
 * odd-length pad. The last test skips the wire and calls the body builder directly.
 */
#include "support/Ports.h"
#include "support/Recorder.h"
#include "support/WireCapture.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
// The worked example's identity: device header 00 11 22 44 55 66.
const juce::uint8 exampleIdentity[11] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x43, 0x44 };

class MessageFormat : public testing::Test
{
protected:
    // Fills in the identity by hand, so no handshake is needed before a message can be addressed.
    // Six of its bytes become the message header; the fourth, 0x33, is left out.
    MessageFormat()
    {
        for (int i = 0; i < 11; ++i)
            engine.deviceIdentity[i] = exampleIdentity[i];

        engine.openOutputDevice (outputIndexOf (wire.identifier));
    }

    // The capture keeps earlier messages, so the count is compared with the one before the call:
    // one call must send exactly one message. For a block header the count is in words, for block
    // data in bytes.
    Bytes sendAndCapture (const juce::uint8* bytes, int address, int count, int type)
    {
        const auto before = wire.sent().size();
        engine.sendDfuMessage (bytes, address, count, type);
        const auto sent = wire.sent();
        EXPECT_EQ (sent.size(), before + 1);
        return sent.empty() ? Bytes() : sent.back();
    }

    static unsigned bodySum (const Bytes& message)
    {
        unsigned sum = 0;

        // Leaves out the framing 0xf0 and 0xf7 but includes the checksum. Writing i + 1 < size()
        // rather than i < size() - 1 keeps an empty message from wrapping the unsigned size.
        for (size_t i = 1; i + 1 < message.size(); ++i)
            sum += message[i];

        return sum;
    }

    WireCapture wire;
    Recorder recorder;
    // Declared last because it is built with the recorder; it is also destroyed first, while the
    // recorder and the wire still exist.
    ListenedEngine engine { recorder };
};
} // namespace

TEST_F (MessageFormat, IdentityRequestIsTheUniversalInquiry)
{
    EXPECT_EQ (sendAndCapture (nullptr, 0, 0, MIDI_DFU::identityRequest), (Bytes { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }));
}

TEST_F (MessageFormat, BlockHeaderMatchesWorkedExample)
{
    // After the header and command 04 come address and length, four 7-bit groups each: 0x80000 is
    // 00 20 00 00 and 0x8000 words are 00 02 00 00. The body sums to 0x158, which is 88 over a
    // multiple of 128, so the checksum is 128 - 88 = 0x28.
    const Bytes expected { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x04, 0x00, 0x20, 0x00, 0x00,
                           0x00, 0x02, 0x00, 0x00, 0x28, 0xf7 };
    EXPECT_EQ (sendAndCapture (nullptr, 0x80000, 0x8000, MIDI_DFU::blockHeader), expected);
}

TEST_F (MessageFormat, DataMessageMatchesWorkedExample)
{
    // Words are stored low byte first: ef be is 0xbeef, sent as 02 7d 6f, and 34 12 is 0x1234,
    // sent as 00 24 34.
    const juce::uint8 image[] = { 0xef, 0xbe, 0x34, 0x12 };
    const Bytes expected { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x00, 0x00, 0x20, 0x00, 0x00,
                           0x02, 0x7d, 0x6f, 0x00, 0x24, 0x34, 0x68, 0xf7 };
    EXPECT_EQ (sendAndCapture (image, 0x80000, 4, MIDI_DFU::blockData), expected);
}

TEST_F (MessageFormat, EmptyImageHeaderCarriesZeroLength)
{
    const auto message = sendAndCapture (nullptr, 0x80000, 0, MIDI_DFU::blockHeader);
    ASSERT_EQ (message.size(), 18u);
    EXPECT_EQ (Bytes (message.begin() + 12, message.begin() + 16), (Bytes { 0, 0, 0, 0 }));
}

// Higher bits are dropped silently: 1 << 28 goes out as address zero.
TEST_F (MessageFormat, AddressesKeepTheirLow28Bits)
{
    struct Case
    {
        int address;
        Bytes groups;
    };
    const Case cases[] = {
        // clang-format off
        { (1 << 28) - 1, { 0x7f, 0x7f, 0x7f, 0x7f } },
        { 1 << 28,       { 0x00, 0x00, 0x00, 0x00 } },
        { 0x80,          { 0x00, 0x00, 0x01, 0x00 } },
        { 0x1234567,     { 0x09, 0x0d, 0x0a, 0x67 } },
        // clang-format on
    };

    for (const auto& c : cases)
    {
        // The same value serves as address and length, so one message shows that both fields are
        // split alike.
        const auto header = sendAndCapture (nullptr, c.address, c.address, MIDI_DFU::blockHeader);
        ASSERT_EQ (header.size(), 18u);
        EXPECT_EQ (Bytes (header.begin() + 8, header.begin() + 12), c.groups) << std::hex << c.address;
        EXPECT_EQ (Bytes (header.begin() + 12, header.begin() + 16), c.groups) << std::hex << c.address;
    }
}

TEST_F (MessageFormat, WordsAreThreeGroupsMostSignificantFirst)
{
    struct Case
    {
        juce::uint8 low, high;
        Bytes groups;
    };
    // A 16-bit word splits into 2, 7 and 7 bits, so the first group never exceeds 3. The bytes 00
    // 40 form 0x4000, whose single set bit lands in that first group.
    const Case cases[] = {
        { 0xff, 0xff, { 0x03, 0x7f, 0x7f } },
        { 0x80, 0x00, { 0x00, 0x01, 0x00 } },
        { 0x00, 0x00, { 0x00, 0x00, 0x00 } },
        { 0x00, 0x40, { 0x01, 0x00, 0x00 } },
    };

    for (const auto& c : cases)
    {
        const juce::uint8 image[] = { c.low, c.high };
        const auto message = sendAndCapture (image, 0, 2, MIDI_DFU::blockData);
        ASSERT_EQ (message.size(), 17u);
        EXPECT_EQ (Bytes (message.begin() + 12, message.begin() + 15), c.groups);
    }
}

TEST_F (MessageFormat, ChecksumMakesEveryBodyAMultipleOf128)
{
    // A fixed seed makes a failing run repeatable.
    juce::Random random (42);

    for (int count = 1; count <= 256; ++count)
    {
        juce::uint8 image[256];

        for (auto& b : image)
            b = (juce::uint8) random.nextInt (256);

        // nextInt() without a limit also gives negative addresses, which must still yield a valid
        // checksum.
        const auto data = sendAndCapture (image, random.nextInt(), count, MIDI_DFU::blockData);
        EXPECT_EQ (bodySum (data) % 128, 0u) << count;

        const auto header = sendAndCapture (nullptr, random.nextInt(), random.nextInt(), MIDI_DFU::blockHeader);
        EXPECT_EQ (bodySum (header) % 128, 0u);
    }
}

TEST_F (MessageFormat, BodyAlreadySummingTo128GetsChecksumZero)
{
    // Header 00 11 22 44 55 66 plus command 04 sums to 0x136; address 0x4a brings it to 0x180.
    const auto header = sendAndCapture (nullptr, 0x4a, 0, MIDI_DFU::blockHeader);
    ASSERT_EQ (header.size(), 18u);
    // 0x180 is exactly 3 * 128. The checksum must then be 0, not 128, since a data byte inside a
    // SysEx message has only seven bits.
    EXPECT_EQ (header[16], 0x00);
}

TEST_F (MessageFormat, ChunkSizesGiveTheirWordCounts)
{
    struct Case
    {
        int bytes;
        size_t wireLength;
    };
    // The length is 14 + 3 * words: start byte, six header bytes, command, four address bytes,
    // checksum and end byte around the data. 255 and 256 bytes both make 128 words, hence 14 + 384
    // = 398.
    const Case cases[] = { { 1, 17 }, { 2, 17 }, { 3, 20 }, { 255, 398 }, { 256, 398 } };
    juce::uint8 image[256] = {};

    for (const auto& c : cases)
    {
        const auto message = sendAndCapture (image, 0, c.bytes, MIDI_DFU::blockData);
        EXPECT_EQ (message.size(), c.wireLength) << c.bytes;
        EXPECT_EQ (message.front(), 0xf0);
        EXPECT_EQ (message.back(), 0xf7);
    }
}

TEST_F (MessageFormat, OddChunkFillsTheLastHighByteWithThePad)
{
    // The array holds a single byte, so the high half of the word must come from the pad and not
    // from reading past the end.
    const juce::uint8 image[] = { 0x12 };
    const auto message = sendAndCapture (image, 0, 1, MIDI_DFU::blockData);
    ASSERT_EQ (message.size(), 17u);
    // Word 0xff12: the pad byte 0xff above the chunk's last byte.
    EXPECT_EQ (Bytes (message.begin() + 12, message.begin() + 15), (Bytes { 0x03, 0x7e, 0x12 }));
}

TEST_F (MessageFormat, UnknownKindSendsNothing)
{
    engine.sendDfuMessage (nullptr, 0, 0, 3);
    EXPECT_TRUE (wire.sent().empty());
}

TEST_F (MessageFormat, NoOpenOutputSendsNothing)
{
    // Undoes the opening done by the fixture, so the sender meets a closed output.
    engine.closeDevices();
    engine.sendDfuMessage (nullptr, 0, 0, MIDI_DFU::identityRequest);
    EXPECT_TRUE (wire.sent().empty());
}

TEST_F (MessageFormat, BuildDataMessageReturnsBodyLength)
{
    const juce::uint16 words[] = { 0xbeef, 0x1234 };
    juce::uint8 body[MIDI_DFU::maxDataBodySize];
    // This call takes ready-made words and counts them in words. The 18 bytes are six of header,
    // one command, four address, six data and one checksum; the framing bytes are not part of the
    // body.
    EXPECT_EQ (engine.buildDataMessage (0x80000, words, body, 2), 18);
    // The checksum comes last and equals the one in the worked data message, which has the same
    // address and words.
    EXPECT_EQ (body[17], 0x68);
}
