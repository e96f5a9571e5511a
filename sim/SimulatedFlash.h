#pragma once

#include <juce_core/juce_core.h>

#include <map>
#include <vector>

/** The simulated device's flash: 16-bit words at 28-bit word addresses, stored
    sparsely in pages. An erased or never written word reads as 0xffff.
    Not thread-safe; SimulatedDevice guards it.
*/
class SimulatedFlash
{
public:
    static constexpr juce::uint16 erasedWord = 0xffff;

    void erase (juce::uint32 address, juce::uint32 numWords);
    void write (juce::uint32 address, juce::uint16 word);

    bool isWritten (juce::uint32 address) const;
    juce::uint16 read (juce::uint32 address) const;

    /** Number of written words in a row from this address on. */
    juce::uint32 writtenRunFrom (juce::uint32 address) const;

    /** numWords words from this address as little-endian bytes. */
    juce::MemoryBlock readBytes (juce::uint32 address, juce::uint32 numWords) const;

    /** Total number of written words. */
    juce::uint64 writtenWordCount() const;

    void clear() { pages.clear(); }

private:
    static constexpr juce::uint32 pageWords = 4096;

    struct Page
    {
        std::vector<juce::uint16> words = std::vector<juce::uint16> (pageWords, erasedWord);
        std::vector<bool> written = std::vector<bool> (pageWords, false);
    };

    std::map<juce::uint32, Page> pages;
};
