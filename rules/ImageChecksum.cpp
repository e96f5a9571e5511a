#include "rules/ImageChecksum.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/StartAddress.h"

#include <juce_cryptography/juce_cryptography.h>

namespace ImageChecksum
{
juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

juce::String sha256Of (const void* data, size_t size)
{
    return juce::SHA256 (data, size).toHexString();
}

std::optional<juce::String> sha256OfFile (const juce::File& file)
{
    // Never a pipe or a device: its bytes would be gone before they are sent.
    if (! FirmwareFileInfo::isRegularFile (file))
        return std::nullopt;

    auto fileStream = std::make_unique<juce::FileInputStream> (file);

    if (fileStream->failedToOpen())
        return std::nullopt;

    const auto size = fileStream->getTotalLength();

    if (! StartAddress::fitsTheLengthField (size))
        return std::nullopt;

    // The hash takes 64 bytes a call: from a buffer of large reads, not a
    // system call each.
    constexpr int readSize = 1 << 20;
    juce::BufferedInputStream stream (fileStream.release(), readSize, true);
    const juce::SHA256 hash (stream, size);

    // The stream read to its end, or a read failed on the way.
    if (stream.getPosition() != size)
        return std::nullopt;

    return hash.toHexString();
}

std::optional<juce::String> parse (const juce::String& text)
{
    const auto trimmed = text.trim();

    if (trimmed.length() != 64 || ! trimmed.containsOnly ("0123456789abcdefABCDEF"))
        return std::nullopt;

    return trimmed.toLowerCase();
}
} // namespace ImageChecksum
