#include "rules/PrintableText.h"

#include <gtest/gtest.h>

// Every control character, C0, DEL and C1 (0x9b is an escape to some
// terminals), is shown as "?"; everything else stays, Chinese included.
TEST (PrintableText, ReplacesEveryControlCharacter)
{
    EXPECT_EQ (PrintableText::of ("plain name 1"), "plain name 1");
    EXPECT_EQ (PrintableText::of (juce::String ("a\nb\rc\td\x1b[2J")), "a?b?c?d?[2J");
    EXPECT_EQ (PrintableText::of (juce::String::charToString (0x7f) + "x" + juce::String::charToString (0x85) + juce::String::charToString (0x9b) + "y"), "?x??y");
    EXPECT_EQ (PrintableText::of (juce::String::charToString (0xa0) + juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3"))),
               juce::String::charToString (0xa0) + juce::String (juce::CharPointer_UTF8 ("\xe9\x9f\xb3")));
}
