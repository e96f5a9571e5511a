/*
 * Checks how a MIDI port's identifier is matched against the target patterns, and how a device
 * list yields its first candidate. The table gives identifiers with the pattern text expected
 * back, empty when nothing matches. Some identifiers contain several patterns, so the rows also
 * fix which one wins.
 */
#include "rules/TargetPatterns.h"

#include <gtest/gtest.h>

namespace
{
struct PatternCase
{
    const char* identifier;
    const char* expectedMatch; // "" for no candidate
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// PatternCase.
void PrintTo (const PatternCase& c, std::ostream* os) { *os << '"' << c.identifier << '"'; }

class TargetPatternTable : public testing::TestWithParam<PatternCase>
{};
} // namespace

TEST_P (TargetPatternTable, MatchesTheIdentifierCaseSensitively)
{
    // Where patterns overlap the longer one is expected: "Synth DFU-MIDI 1" also contains "MIDI"
    // and "DFU".
    EXPECT_EQ (TargetPatterns::matchIn (GetParam().identifier), GetParam().expectedMatch);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (SevenPatterns, TargetPatternTable, testing::Values (
    PatternCase { "\\\\?\\usb#vid_0483&pid_4454#6&1a2b#{6994ad04}", "vid_0483&pid_4454" },
    PatternCase { "\\\\?\\usb#vid_1fc9&pid_4454&mi_00#7",            "vid_1fc9&pid_4454" },
    PatternCase { "\\\\?\\usb#vid_1fc9&pid_5250&mi_01#8",            "vid_1fc9&pid_5250" },
    PatternCase { "Synth DFU-MIDI 1",                                 "DFU-MIDI" },
    PatternCase { "MIDI DFU",                                         "MIDI DFU" },
    PatternCase { "USB MIDI Interface",                               "MIDI" },
    PatternCase { "Boot DFU port",                                    "DFU" },
    PatternCase { "\\\\?\\usb#VID_0483&PID_4454#6",                   "" },
    PatternCase { "usb midi interface",                               "" },
    PatternCase { "dfu-midi",                                         "" },
    PatternCase { "",                                                 "" }));
// clang-format on

TEST (TargetPatternsInLists, FirstCandidateInListOrderWins)
{
    const juce::Array<juce::MidiDeviceInfo> devices { juce::MidiDeviceInfo ("a", "keyboard"),
                                                      juce::MidiDeviceInfo ("b", "USB MIDI Interface"),
                                                      juce::MidiDeviceInfo ("c", "Synth DFU-MIDI") };
    // Index 1 wins although index 2 holds the longer pattern: list order comes first.
    EXPECT_EQ (TargetPatterns::firstCandidate (devices), 1);

    const juce::Array<juce::MidiDeviceInfo> none { juce::MidiDeviceInfo ("DFU-MIDI by name only", "port-1"),
                                                   juce::MidiDeviceInfo ("b", "port-2") };
    // No candidate gives 2, this list's length; the pattern in the first device's name does not
    // count, since identifiers decide.
    EXPECT_EQ (TargetPatterns::firstCandidate (none), 2);
}
