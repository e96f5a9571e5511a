#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** The start address: a device word address, as the user types and reads it,
    and which addresses the protocol's 28-bit fields can carry.
*/
namespace StartAddress
{
constexpr const char* defaultText = "0x80000";

/** Word addresses and lengths travel as 28-bit fields: 2^28 words in all. */
constexpr juce::uint32 addressSpaceWords = 1u << 28;

/** The window's reading: every hexadecimal digit counts, wherever it stands,
    and the last eight make the value ("0x80000", "80000" and "0X80000" are
    the same address).
*/
int read (const juce::String& text);

/** The most hexadecimal digits after any leading zeros that read() takes whole. */
constexpr int maxSignificantDigits = 8;

/** True when the window's address field may hold this text: hexadecimal
    digits and the x of a "0x" prefix only, with at most eight significant
    digits, so that read() drops none of them.
*/
bool isTypable (const juce::String& text);

/** The command line's reading: an optional "0x" (or "0X") and hexadecimal
    digits only, with a value that fits 32 bits; nothing for anything else,
    so a mistyped address is refused rather than read as another one.
*/
std::optional<juce::uint32> parseStrict (const juce::String& text);

/** "0x" and lower-case digits; zero is written as "0". */
juce::String format (int address);

/** True when an image of this many bytes, written from this word address,
    lies wholly inside the addresses the 28-bit fields carry, so that no
    address or length is cut on the wire.
*/
bool isAddressable (juce::uint32 address, juce::int64 sizeInBytes);

/** True when a block header's 28-bit length field can announce an image of
    this many bytes (less than 2^28 words, 512 MiB), wherever it starts. An
    image longer than that is never read through: not to send it, nor to
    hash it.
*/
bool fitsTheLengthField (juce::int64 sizeInBytes);
}
