/*
 * Converts start addresses between text and number, and tests images against the 28-bit word
 * range, in functions that keep no state.
 */
#include "rules/StartAddress.h"

int StartAddress::read (const juce::String& text)
{
    return text.getHexValue32();
}

bool StartAddress::isTypable (const juce::String& text)
{
    if (! text.containsOnly ("0123456789abcdefABCDEFxX"))
        return false;

    const auto digits = text.removeCharacters ("xX").trimCharactersAtStart ("0");
    return digits.length() <= maxSignificantDigits;
}

std::optional<juce::uint32> StartAddress::parseStrict (const juce::String& text)
{
    const auto digits = text.startsWithIgnoreCase ("0x") ? text.substring (2) : text;
    // Leading zeros do not count towards the eight digits, so "0x0000080000" passes; "0x" alone is
    // refused for its empty digits, while "0x0" gives 0.
    const auto significant = digits.trimCharactersAtStart ("0");

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789abcdefABCDEF") || significant.length() > 8)
        return std::nullopt;

    return (juce::uint32) significant.getHexValue64();
}

juce::String StartAddress::format (int address)
{
    return juce::String::formatted ("%#x", (unsigned int) address);
}

bool StartAddress::isAddressable (juce::uint32 address, juce::int64 sizeInBytes)
{
    // An odd last byte takes a whole word: 3 bytes make (3 + 1) / 2 = 2 words.
    const auto words = (juce::uint64) juce::jmax ((juce::int64) 0, sizeInBytes + 1) / 2;
    return address < addressSpaceWords && (juce::uint64) address + words <= addressSpaceWords;
}

bool StartAddress::fitsTheLengthField (juce::int64 sizeInBytes)
{
    // 536870910 bytes make 2^28 - 1 words and fit; one byte more rounds up to 2^28 and does not.
    return sizeInBytes >= 0 && (sizeInBytes + 1) / 2 < (juce::int64) addressSpaceWords;
}
