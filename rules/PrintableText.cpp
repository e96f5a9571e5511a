/*
 * Makes outside text fit to show by testing it character by character and substituting those that
 * must not appear. The single-line form replaces line breaks as well, so the multi-line form
 * splits the text first and cleans each line separately.
 */
#include "rules/PrintableText.h"

namespace PrintableText
{
bool isHidden (juce::juce_wchar c)
{
    // Unicode's format characters (category Cf) and the two separators (Zl, Zp).
    // clang-format off
    static constexpr juce::juce_wchar formatRanges[][2] = {
        { 0x00ad, 0x00ad }, { 0x0600, 0x0605 }, { 0x061c, 0x061c }, { 0x06dd, 0x06dd }, { 0x070f, 0x070f },
        { 0x0890, 0x0891 }, { 0x08e2, 0x08e2 }, { 0x180e, 0x180e }, { 0x200b, 0x200f }, { 0x2028, 0x202e },
        { 0x2060, 0x2064 }, { 0x2066, 0x206f }, { 0xfeff, 0xfeff }, { 0xfff9, 0xfffb }, { 0x110bd, 0x110bd },
        { 0x110cd, 0x110cd }, { 0x13430, 0x1343f }, { 0x1bca0, 0x1bca3 }, { 0x1d173, 0x1d17a }, { 0xe0001, 0xe0001 },
        { 0xe0020, 0xe007f },
    };
    // clang-format on

    if (c < 0x20 || (c >= 0x7f && c <= 0x9f) || (c >= 0xd800 && c <= 0xdfff) || c > 0x10ffff)
        return true;

    // Both ends of a range belong to it; a single character is written as a range with equal ends.
    for (auto& range : formatRanges)
        if (c >= range[0] && c <= range[1])
            return true;

    return false;
}

juce::String of (const juce::String& text)
{
    juce::String printable;
    // Enough for the result: each replacement takes one byte, no more than the character it
    // replaces.
    printable.preallocateBytes (text.getNumBytesAsUTF8());

    for (auto c : text)
        printable += isHidden (c) ? replacement : c;

    return printable;
}

juce::String ofLines (const juce::String& text)
{
    // Splitting must precede of(), which would turn the breaks into "?": "a\r\nb" gives "a\nb".
    auto lines = juce::StringArray::fromLines (text);

    for (auto& line : lines)
        line = of (line);

    return lines.joinIntoString ("\n");
}
} // namespace PrintableText
