#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** An image's SHA-256, as 64 lower-case hexadecimal digits: what `inspect`
    shows and what `flash --sha256` compares, so a script can write exactly the
    build it was given. Computed by libgcrypt.
*/
namespace ImageChecksum
{
/** The SHA-256 of these bytes; empty when the hash cannot be made at all. */
juce::String sha256Of (const juce::MemoryBlock& bytes);
juce::String sha256Of (const void* data, size_t size);

/** The SHA-256 of a regular file's bytes, read through once in large reads;
    nothing when it cannot be read, and for a file longer than the protocol
    can carry (StartAddress::fitsTheLengthField), which is never read through.
*/
std::optional<juce::String> sha256OfFile (const juce::File& file);

/** The text as a checksum to compare with: 64 hexadecimal digits in either
    case, written in lower case; nothing for any other text.
*/
std::optional<juce::String> parse (const juce::String& text);
} // namespace ImageChecksum
