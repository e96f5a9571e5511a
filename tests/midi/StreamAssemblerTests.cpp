/*
 * Feeds byte streams, cut into chosen pieces, to a MidiStreamAssembler and compares the messages
 * it delivers with those expected, byte for byte and in order. Each StreamCase holds one stream
 * and its result, and assemble() runs it through an assembler of its own, so no running status or
 * half-read message passes from one case to the next. A separate test goes past the SysEx size
 * bound.
 */
#include "midi/MidiStreamAssembler.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
struct StreamCase
{
    // Also the suffix of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    std::vector<Bytes> pieces;   // fed one after another
    // Order of completion, not of first bytes: in RealTimeInsideSysEx, f8 and fe come before the
    // SysEx they interrupt.
    std::vector<Bytes> expected; // messages delivered, in order
};

// GoogleTest finds this by the argument's namespace, so it has to stay beside StreamCase; a
// failure then shows the case's name instead of a dump of its bytes.
void PrintTo (const StreamCase& c, std::ostream* os) { *os << c.name; }

class StreamAssembly : public testing::TestWithParam<StreamCase>
{};

std::vector<Bytes> assemble (const std::vector<Bytes>& pieces)
{
    std::vector<Bytes> out;
    MidiStreamAssembler assembler ([&out] (const juce::MidiMessage& m) {
        // Copies the bytes, since the message is only lent for the duration of the call.
        out.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
    });

    // One assembler takes all the pieces, so a message may span them: in RunningStatus the first
    // piece ends in 0x40, and the lone 0x7f of the second completes 90 40 7f.
    for (auto& p : pieces)
        assembler.feed (p.data(), p.size());

    return out;
}
} // namespace

TEST_P (StreamAssembly, DeliversWholeMessagesInOrder)
{
    // Compares the whole list, so an extra message fails the case just as a missing one does.
    EXPECT_EQ (assemble (GetParam().pieces), GetParam().expected);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Streams, StreamAssembly, testing::Values (
    StreamCase { "SysExInOnePiece",       { { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } },
                                          { { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 } } },
    StreamCase { "SysExSplitEverywhere",  { { 0xf0 }, { 0x00, 0x11 }, { 0x22 }, { 0x05, 0xf7 } },
                                          { { 0xf0, 0x00, 0x11, 0x22, 0x05, 0xf7 } } },
    StreamCase { "RealTimeInsideSysEx",   { { 0xf0, 0x01, 0xf8, 0x02, 0xfe, 0xf7 } },
                                          { { 0xf8 }, { 0xfe }, { 0xf0, 0x01, 0x02, 0xf7 } } },
    StreamCase { "RealTimeInsideNoteOn",  { { 0x90, 0x3c, 0xf8, 0x64 } },
                                          { { 0xf8 }, { 0x90, 0x3c, 0x64 } } },
    StreamCase { "RunningStatus",         { { 0x90, 0x3c, 0x64, 0x3e, 0x00, 0x40 }, { 0x7f } },
                                          { { 0x90, 0x3c, 0x64 }, { 0x90, 0x3e, 0x00 }, { 0x90, 0x40, 0x7f } } },
    StreamCase { "RunningStatusOneByte",  { { 0xc5, 0x01, 0x02, 0xd0, 0x33 } },
                                          { { 0xc5, 0x01 }, { 0xc5, 0x02 }, { 0xd0, 0x33 } } },
    StreamCase { "RealTimeKeepsRunningStatus", { { 0xb0, 0x07, 0x10, 0xfa, 0x07, 0x11 } },
                                          { { 0xb0, 0x07, 0x10 }, { 0xfa }, { 0xb0, 0x07, 0x11 } } },
    StreamCase { "SystemCommonEndsRunningStatus", { { 0x90, 0x3c, 0x64, 0xf3, 0x05, 0x3c, 0x64, 0xf6 } },
                                          { { 0x90, 0x3c, 0x64 }, { 0xf3, 0x05 }, { 0xf6 } } },
    StreamCase { "SongPositionAndQuarterFrame", { { 0xf2, 0x10, 0x20, 0xf1, 0x31 } },
                                          { { 0xf2, 0x10, 0x20 }, { 0xf1, 0x31 } } },
    StreamCase { "GarbageBeforeSysEx",    { { 0x12, 0x34, 0xf7, 0x56, 0xf0, 0x7d, 0xf7 } },
                                          { { 0xf0, 0x7d, 0xf7 } } },
    StreamCase { "SysExInterruptedByStatus", { { 0xf0, 0x01, 0x02, 0x90, 0x3c, 0x64 } },
                                          { { 0x90, 0x3c, 0x64 } } },
    StreamCase { "SysExInterruptedBySysEx", { { 0xf0, 0x01, 0xf0, 0x02, 0xf7 } },
                                          { { 0xf0, 0x02, 0xf7 } } },
    StreamCase { "EmptySysEx",            { { 0xf0, 0xf7 } },
                                          { { 0xf0, 0xf7 } } },
    StreamCase { "UnfinishedNoteDropped", { { 0x90, 0x3c, 0x80, 0x3c, 0x00 } },
                                          { { 0x80, 0x3c, 0x00 } } },
    StreamCase { "UndefinedStatusSkipped", { { 0xf4, 0x01, 0xf5, 0x02, 0xf9, 0xfd } },
                                          { { 0xf9 }, { 0xfd } } },
    StreamCase { "UnterminatedSysExNeverDelivered", { { 0xf0, 0x01, 0x02, 0x03 } },
                                          {} }),
    [] (const testing::TestParamInfo<StreamCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST (StreamAssemblyLimits, OverlongSysExIsDroppedAndTheStreamRecovers)
{
    Bytes stream { 0xf0 };
    // Data bytes below 0x80, so nothing ends or interrupts the SysEx before it is ten bytes past
    // the bound.
    stream.insert (stream.end(), MidiStreamAssembler::maxSysExSize + 10, 0x01);
    stream.push_back (0xf7);
    // A short SysEx right behind the dropped one: it must arrive complete, with nothing left over
    // from the long one, whose own f7 must deliver nothing.
    stream.insert (stream.end(), { 0xf0, 0x42, 0xf7 });

    EXPECT_EQ (assemble ({ stream }), (std::vector<Bytes> { { 0xf0, 0x42, 0xf7 } }));
}
