/*
 * Keeps the flash as a map from page number to page, each page holding its words and a flag per
 * word that tells written from erased. Writing creates a page on demand; reading and erasing do
 * not, and a missing page counts as erased.
 */
#include "sim/SimulatedFlash.h"

void SimulatedFlash::erase (juce::uint32 address, juce::uint32 numWords)
{
    for (juce::uint32 i = 0; i < numWords;)
    {
        const auto a = address + i;
        // Stops at the page end: 200 words from address 4000 are erased as 96 in page 0 and 104 in
        // page 1.
        const auto inPage = juce::jmin (numWords - i, pageWords - a % pageWords);
        auto it = pages.find (a / pageWords);

        if (it != pages.end())
        {
            for (juce::uint32 k = 0; k < inPage; ++k)
            {
                it->second.words[a % pageWords + k] = erasedWord;
                it->second.written[a % pageWords + k] = false;
            }
        }

        i += inPage;
    }
}

void SimulatedFlash::write (juce::uint32 address, juce::uint16 word)
{
    auto& page = pages[address / pageWords];
    page.words[address % pageWords] = word;
    // The flag is kept apart from the value because 0xffff may itself be written.
    page.written[address % pageWords] = true;
}

bool SimulatedFlash::isWritten (juce::uint32 address) const
{
    auto it = pages.find (address / pageWords);
    return it != pages.end() && it->second.written[address % pageWords];
}

juce::uint16 SimulatedFlash::read (juce::uint32 address) const
{
    auto it = pages.find (address / pageWords);
    return it != pages.end() ? it->second.words[address % pageWords] : erasedWord;
}

juce::uint32 SimulatedFlash::writtenRunFrom (juce::uint32 address) const
{
    juce::uint32 count = 0;

    // The cap is 2^28 words, the whole 28-bit address space, so the count always ends.
    while (isWritten (address + count) && count < 0x10000000u)
        ++count;

    return count;
}

juce::MemoryBlock SimulatedFlash::readBytes (juce::uint32 address, juce::uint32 numWords) const
{
    juce::MemoryBlock bytes ((size_t) numWords * 2);
    auto* out = static_cast<juce::uint8*> (bytes.getData());

    for (juce::uint32 i = 0; i < numWords; ++i)
    {
        // clang-format off
        const auto w = read (address + i);
        // Low byte first: 0x1234 becomes 34 12.
        out[2 * i]     = (juce::uint8) (w & 0xff);
        out[2 * i + 1] = (juce::uint8) (w >> 8);
        // clang-format on
    }

    return bytes;
}

juce::uint64 SimulatedFlash::writtenWordCount() const
{
    juce::uint64 count = 0;

    for (auto& p : pages)
        for (bool w : p.second.written)
            count += w ? 1 : 0;

    return count;
}
