/*
 * Builds two firmware images in memory and writes them to disk as a pair. Both builders fill a
 * block with seeded pseudo-random bytes, and the Readme one then lays a header and a text over its
 * start. writeSamples makes sure of the folder first, writes the images in turn, and reports
 * failure through `error` and an empty array.
 */
#include "sim/SampleFirmware.h"
#include "rules/MadeFolders.h"
#include "rules/WriteThrough.h"

namespace
{
// The same seed gives the same bytes on each run, so the samples are reproducible.
void fillRandom (juce::uint8* bytes, size_t count, juce::int64 seed)
{
    juce::Random random (seed);

    for (size_t i = 0; i < count; ++i)
        bytes[i] = (juce::uint8) random.nextInt (256);
}

void putInt32LE (juce::uint8* at, juce::int32 value)
{
    // Lowest byte first: 0x40000 becomes 00 00 04 00.
    for (int i = 0; i < 4; ++i)
        at[i] = (juce::uint8) (((juce::uint32) value >> (8 * i)) & 0xff);
}
} // namespace

juce::MemoryBlock SampleFirmware::readmeImage (int startAddress, const juce::String& description, size_t size)
{
    constexpr size_t textOffset = 128;
    const auto text = description.toUTF8();
    // sizeInBytes() counts the terminating null, which the image leaves out; the header carries
    // the length instead.
    const auto textLength = text.sizeInBytes() - 1;

    // `size` is a minimum: a text too long for it makes the image larger instead of being cut off.
    juce::MemoryBlock image (juce::jmax (size, textOffset + textLength));
    auto* bytes = static_cast<juce::uint8*> (image.getData());
    fillRandom (bytes, image.getSize(), 1);

    std::memcpy (bytes, "Readme", 6);
    bytes[6] = bytes[7] = 0;
    putInt32LE (bytes + 8, startAddress);
    putInt32LE (bytes + 12, (juce::int32) textOffset);
    putInt32LE (bytes + 16, (juce::int32) textLength);
    // Clears bytes 20 to 127, so no random filler is left between the header fields and the text.
    std::memset (bytes + 20, 0, textOffset - 20);
    std::memcpy (bytes + textOffset, text.getAddress(), textLength);
    return image;
}

juce::MemoryBlock SampleFirmware::plainImage (size_t size)
{
    juce::MemoryBlock image (size);
    fillRandom (static_cast<juce::uint8*> (image.getData()), size, 2);
    return image;
}

juce::Array<juce::File> SampleFirmware::writeSamples (const juce::File& folder, juce::String& error)
{
    const juce::String description = juce::CharPointer_UTF8 (
        "\xe7\xa4\xba\xe4\xbe\x8b\xe5\x9b\xba\xe4\xbb\xb6 v1.0 (\xe8\xaf\x95\xe7\x94\xa8)\n"
        "Sample firmware v1.0, for trying Tonflasher without hardware.");

    const auto readme = folder.getChildFile ("readme-sample.bin");
    const auto plain = folder.getChildFile ("plain-sample.bin");

    // A folder made here goes again when the samples cannot be written.
    MadeFolders madeFolders (folder);

    if (! madeFolders.exists())
    {
        error = "cannot create " + folder.getFullPathName();
        return {};
    }

    const auto readmeBytes = readmeImage (readmeStartAddress, description, 192 * 1024);
    const auto plainBytes = plainImage (64 * 1024 + 1);

    auto write = [] (const juce::File& file, const juce::MemoryBlock& bytes) {
        return WriteThrough::write (file, std::string (static_cast<const char*> (bytes.getData()), bytes.getSize())) == 0;
    };

    if (! write (readme, readmeBytes) || ! write (plain, plainBytes))
    {
        // In a folder that was there before, a readme already written stays.
        if (madeFolders.madeTheFolder())
            readme.deleteFile(); // written whole, but the folder it is in goes

        error = "cannot write into " + folder.getFullPathName();
        return {};
    }

    madeFolders.keep();
    return { readme, plain };
}
