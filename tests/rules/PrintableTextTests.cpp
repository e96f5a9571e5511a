#include "rules/PrintableText.h"

#include <gtest/gtest.h>

// Every control character, C0, DEL and C1 (0x9b is an escape to some
// terminals), and every format character (bidi controls, zero-width
// characters, the byte order mark, tags), is shown as "?"; so is anything that
// is not a Unicode scalar value. Everything else stays, Chinese included.
TEST (PrintableText, ReplacesEveryControlAndFormatCharacter)
{
    auto ch = [] (juce::juce_wchar c) { return juce::String::charToString (c); };

    // clang-format off
    const std::pair<juce::String, juce::String> cases[] = {
        { "plain name 1",                                           "plain name 1" },
        { juce::String ("a\nb\rc\td\x1b[2J"),                       "a?b?c?d?[2J" },
        { ch (0x7f) + "x" + ch (0x85) + ch (0x9b) + "y",            "?x??y" },
        { "rlo" + ch (0x202e) + "lri" + ch (0x2066) + "pdi" + ch (0x2069), "rlo?lri?pdi?" },
        { "zw" + ch (0x200b) + ch (0x200c) + ch (0x200d) + ch (0xfeff) + ch (0x200e), "zw?????" },
        { "sep" + ch (0x2028) + ch (0x2029) + "tag" + ch (0xe0041),  "sep??tag?" },
        { "sur" + ch (0xd800) + "big" + ch (0x110000),              "sur?big?" },
        { ch (0xa0) + juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")) + ch (0x1f3b9), ch (0xa0) + juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")) + ch (0x1f3b9) },
    };
    // clang-format on

    for (auto& [text, shown] : cases)
        EXPECT_EQ (PrintableText::of (text), shown) << text;
}

// A description keeps its own lines, and nothing else of the kind.
TEST (PrintableText, LinesKeepTheirBreaksOnly)
{
    EXPECT_EQ (PrintableText::ofLines (juce::String ("one\r\ntwo\x1b[1A\rthree\n\tfour")), "one\ntwo?[1A\nthree\n?four");
}
