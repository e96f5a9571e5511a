/*
 * Feeds hand-built MIDI messages straight into the engine's input handler and checks which of them
 * it takes as a reply. The fixture gives the engine a known identity; the table test then delivers
 * each message while a device reply, an identity and nothing is awaited, comparing the reply state
 * and its event. The other tests deliver several messages in a row to show what one leaves behind
 * for the next.
 */
#include "support/Recorder.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
const juce::uint8 identity[11] = { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x43, 0x44 };

// The six bytes after 0xf0 are identity bytes 0 to 2 and 4 to 6: 00 11 22, then 44 55 66, with
// byte 3 (0x33) skipped. The code sits at index 7.
Bytes deviceReply (juce::uint8 code) { return { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, code, 0xf7 }; }

Bytes identityReply (const Bytes& eleven, juce::uint8 deviceId = 0x7f)
{
    // Filling with 0xf7 puts the end byte at index 16, as five start bytes and eleven identity
    // bytes cover 0 to 15. Pass exactly eleven: a twelfth would overwrite the end byte, and more
    // would run past the vector.
    Bytes m (17, 0xf7);
    const juce::uint8 start[] = { 0xf0, 0x7e, deviceId, 0x06, 0x02 };
    std::copy (std::begin (start), std::end (start), m.begin());
    std::copy (eleven.begin(), eleven.end(), m.begin() + 5);
    return m;
}

Bytes withByte (Bytes m, size_t index, juce::uint8 value)
{
    m[index] = value;
    return m;
}

struct Case
{
    // Becomes part of the test's name, so it must be unique and made of letters and digits only.
    const char* name;
    Bytes message;
    int whileDeviceReplyAwaited; // during the header and data phases; replyNone: ignored
    int whileIdentityAwaited;    // during the handshake
};

class EngineWithIdentity : public testing::Test
{
protected:
    EngineWithIdentity()
    {
        for (int i = 0; i < 11; ++i)
            engine.deviceIdentity[i] = identity[i];

        expect (MIDI_DFU::AwaitedReply::deviceReply);
    }

    // Clears the last outcome too: a state or signalled event left by an earlier message would
    // pass for the new one's.
    void expect (MIDI_DFU::AwaitedReply kind)
    {
        engine.awaitedReply = kind;
        engine.replyState = MIDI_DFU::replyNone;
        engine.replyEvent.reset();
    }

    // Calls the handler on the test's own thread, so the state can be checked as soon as this
    // returns.
    void deliver (const Bytes& bytes)
    {
        engine.handleIncomingMidiMessage (nullptr, juce::MidiMessage (bytes.data(), (int) bytes.size()));
    }

    // Declared before the engine that is constructed from it, so that it is destroyed after the
    // engine.
    Recorder recorder;
    ListenedEngine engine { recorder };
};

class ReplyClassification : public EngineWithIdentity,
                            public testing::WithParamInterface<Case>
{
};

using IncomingReplies = EngineWithIdentity;

const Bytes otherIdentity { 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b };
// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Case.
void PrintTo (const Case& c, std::ostream* os) { *os << c.name; }
} // namespace

// A reply counts only as the answer to the kind of request that waits for it:
// an identity reply never acknowledges a block header or data message, and a
// device reply never answers the handshake.
TEST_P (ReplyClassification, ClassifiesBySizeAndFixedBytesAndWhatIsAwaited)
{
    const auto& c = GetParam();
    const std::pair<MIDI_DFU::AwaitedReply, int> rows[] = {
        // clang-format off
        { MIDI_DFU::AwaitedReply::deviceReply, c.whileDeviceReplyAwaited },
        { MIDI_DFU::AwaitedReply::identity,    c.whileIdentityAwaited },
        { MIDI_DFU::AwaitedReply::none,        MIDI_DFU::replyNone },
        // clang-format on
    };

    for (auto& [awaited, expectedState] : rows)
    {
        expect (awaited);
        deliver (c.message);

        EXPECT_EQ (engine.replyState.load(), expectedState) << (int) awaited;
        // The zero timeout only polls: the event must be signalled exactly when a state was set.
        EXPECT_EQ (engine.replyEvent.wait (0), expectedState != MIDI_DFU::replyNone) << (int) awaited;

        // An identity reply overwrites these bytes; putting them back starts the next row from the
        // same device.
        for (int i = 0; i < 11; ++i)
            engine.deviceIdentity[i] = identity[i];
    }
}

// Stands in the table for a message that is ignored. With a matching header, code 0x05 gives
// replyAck, 0x06 replyNack, and 0x00, 0x07 or 0x7f replyOther, but only while a device reply is
// awaited.
constexpr int none = MIDI_DFU::replyNone;

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, ReplyClassification, testing::Values (
    Case { "Ack",                    deviceReply (0x05), MIDI_DFU::replyAck, none },
    Case { "Refuse",                 deviceReply (0x06), MIDI_DFU::replyNack, none },
    Case { "Code07",                 deviceReply (0x07), MIDI_DFU::replyOther, none },
    Case { "Code00",                 deviceReply (0x00), MIDI_DFU::replyOther, none },
    Case { "Code7F",                 deviceReply (0x7f), MIDI_DFU::replyOther, none },
    Case { "HeaderByte1Wrong",       withByte (deviceReply (0x05), 1, 0x01), none, none },
    Case { "HeaderByte2Wrong",       withByte (deviceReply (0x05), 2, 0x10), none, none },
    Case { "HeaderByte3Wrong",       withByte (deviceReply (0x05), 3, 0x23), none, none },
    Case { "HeaderByte4Wrong",       withByte (deviceReply (0x05), 4, 0x33), none, none },
    Case { "HeaderByte5Wrong",       withByte (deviceReply (0x05), 5, 0x54), none, none },
    Case { "HeaderByte6Wrong",       withByte (deviceReply (0x05), 6, 0x67), none, none },
    Case { "ReplyMissingEnd",        withByte (deviceReply (0x05), 8, 0x00), none, none },
    Case { "ReplyOfTenBytes",        Bytes { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x05, 0x05, 0xf7 }, none, none },
    Case { "IdentityReply",          identityReply (otherIdentity), none, MIDI_DFU::replyAck },
    Case { "IdentityWrongDeviceId",  identityReply (otherIdentity, 0x01), none, none },
    Case { "IdentityOf16Bytes",      Bytes { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 }, none, none },
    Case { "IdentityOf18Bytes",      Bytes { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xf7 }, none, none },
    Case { "IdentityRequestEcho",    Bytes { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }, none, none },
    Case { "NoteOn",                 Bytes { 0x90, 0x3c, 0x64 }, none, none },
    Case { "Clock",                  Bytes { 0xf8 }, none, none },
    Case { "ForeignSysEx",           Bytes { 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 }, none, none }),
    [] (const testing::TestParamInfo<Case>& param) { return std::string (param.param.name); });
// clang-format on

TEST_F (IncomingReplies, IdentityReplyReplacesTheIdentityWhateverIsAwaited)
{
    // During the data phase: taken as the identity, not as the acknowledgement.
    deliver (identityReply (otherIdentity));
    EXPECT_EQ (engine.replyState.load(), MIDI_DFU::replyNone);

    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (engine.deviceIdentity[i].load(), otherIdentity[(size_t) i]);

    // The device header follows the new identity: the old one no longer matches.
    deliver (deviceReply (0x05));
    EXPECT_EQ (engine.replyState.load(), MIDI_DFU::replyNone);

    // The new identity begins 41 42 43 44 45 46 47; its fourth byte, 0x44, is skipped in the
    // header.
    deliver ({ 0xf0, 0x41, 0x42, 0x43, 0x45, 0x46, 0x47, 0x06, 0xf7 });
    EXPECT_EQ (engine.replyState.load(), MIDI_DFU::replyNack);
}

TEST_F (IncomingReplies, IgnoredTrafficLeavesAnEarlierReplyInPlace)
{
    deliver (deviceReply (0x06));
    deliver ({ 0x90, 0x3c, 0x64 });
    // An acknowledgement with a wrong third header byte: were it accepted, the state would turn
    // from replyNack to replyAck.
    deliver (withByte (deviceReply (0x05), 3, 0x00));

    EXPECT_EQ (engine.replyState.load(), MIDI_DFU::replyNack);
}

// The first identity reply to a request answers it and names the device; one
// that follows before the handshake looks (a lie, another device on the line)
// changes the identity as ever, but not the answer.
TEST_F (IncomingReplies, FirstIdentityReplyAnswersTheRequest)
{
    const Bytes answer { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x53, 0x49, 0x4d, 0x31 };
    // Needed because the fixture's constructor leaves the engine awaiting a device reply, for
    // which an identity reply is no answer.
    expect (MIDI_DFU::AwaitedReply::identity);

    deliver (identityReply (answer));
    deliver (identityReply (otherIdentity));

    EXPECT_EQ (engine.replyState.load(), MIDI_DFU::replyAck);

    for (int i = 0; i < 11; ++i)
    {
        // The answer stays with the first reply while deviceIdentity follows the last one.
        EXPECT_EQ (engine.answeredIdentity[i].load(), answer[(size_t) i]) << i;
        EXPECT_EQ (engine.deviceIdentity[i].load(), otherIdentity[(size_t) i]) << i;
    }
}
