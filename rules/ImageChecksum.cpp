#include "rules/ImageChecksum.h"
#include "rules/FirmwareFileInfo.h"

#include <juce_cryptography/juce_cryptography.h>

namespace ImageChecksum
{
juce::String sha256Of (const juce::MemoryBlock& bytes)
{
    return juce::SHA256 (bytes).toHexString();
}

std::optional<juce::String> sha256OfFile (const juce::File& file)
{
    // Never a pipe or a device: its bytes would be gone before they are sent.
    if (! FirmwareFileInfo::isRegularFile (file))
        return std::nullopt;

    juce::FileInputStream stream (file);

    if (stream.failedToOpen())
        return std::nullopt;

    const auto size = stream.getTotalLength();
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
