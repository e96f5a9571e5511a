#pragma once

#include <juce_core/juce_core.h>

#include <optional>
#include <vector>

/** A file in a fresh temporary folder of its own, deleted with the object.
    Test processes run in parallel, so the folder name is random.
*/
class TempFile
{
public:
    explicit TempFile (const std::vector<juce::uint8>& bytes, const juce::String& name = "image.bin")
        : folder (juce::File::getSpecialLocation (juce::File::tempDirectory)
                      .getNonexistentChildFile ("tonflasher-test-" + juce::String::toHexString (juce::Random::getSystemRandom().nextInt64()), {}, false))
    {
        folder.createDirectory();
        file = folder.getChildFile (name);
        file.create(); // replaceWithData deletes the file when there are no bytes

        if (! bytes.empty())
            file.replaceWithData (bytes.data(), bytes.size());
    }

    ~TempFile() { folder.deleteRecursively(); }

    juce::String path() const { return file.getFullPathName(); }

    juce::File folder, file;
};

inline std::vector<juce::uint8> randomBytes (size_t count, juce::int64 seed = 1)
{
    juce::Random random (seed);
    std::vector<juce::uint8> bytes (count);

    for (auto& b : bytes)
        b = (juce::uint8) random.nextInt (256);

    return bytes;
}

/** A Readme image: header with start address and text location, then the text at byte 128. */
inline std::vector<juce::uint8> readmeImage (juce::int32 startAddress, const std::vector<juce::uint8>& text,
                                             size_t totalSize = 0, juce::int32 textOffset = 128,
                                             std::optional<juce::int32> textLength = {})
{
    std::vector<juce::uint8> bytes (juce::jmax (totalSize, (size_t) 128 + text.size()), 0x5a);
    const char magic[] = "Readme";
    std::copy (magic, magic + 6, bytes.begin());
    bytes[6] = bytes[7] = 0;

    auto put32 = [&bytes] (size_t at, juce::int32 v) {
        for (int i = 0; i < 4; ++i)
            bytes[at + (size_t) i] = (juce::uint8) (((juce::uint32) v >> (8 * i)) & 0xff);
    };

    put32 (8, startAddress);
    put32 (12, textOffset);
    put32 (16, textLength.value_or ((juce::int32) text.size()));
    std::copy (text.begin(), text.end(), bytes.begin() + 128);
    return bytes;
}
