#include "rules/ImageChecksum.h"
#include "support/TempFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <unistd.h>
#endif

// The SHA-256 of "abc", from FIPS 180-2's worked example.
static const char* const abcSha256 = "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

TEST (ImageChecksum, FileChecksumIsTheStandardSha256)
{
    TempFile file (std::vector<juce::uint8> { 'a', 'b', 'c' });
    EXPECT_EQ (ImageChecksum::sha256OfFile (file.file).value_or ("none"), abcSha256);

    TempFile empty (std::vector<juce::uint8> {});
    EXPECT_EQ (ImageChecksum::sha256OfFile (empty.file).value_or ("none"), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");

    EXPECT_FALSE (ImageChecksum::sha256OfFile (file.folder.getChildFile ("missing.bin")));
    EXPECT_FALSE (ImageChecksum::sha256OfFile (file.folder)) << "a folder has no image";
}

// Against JUCE's own SHA-256, at the lengths where blocks, padding and the
// file's reads of 1 MiB begin and end.
TEST (ImageChecksum, AgreesWithJucesSha256)
{
    for (const size_t size : { 1, 55, 56, 63, 64, 65, 1000, (1 << 20) - 1, 1 << 20, (1 << 20) + 1, 3 << 20 })
    {
        const auto bytes = randomBytes (size, (juce::int64) size);
        const auto expected = juce::SHA256 (bytes.data(), bytes.size()).toHexString();
        TempFile file (bytes);

        EXPECT_EQ (ImageChecksum::sha256Of (bytes.data(), bytes.size()), expected) << size;
        EXPECT_EQ (ImageChecksum::sha256OfFile (file.file).value_or ("none"), expected) << size;
    }
}

TEST (ImageChecksum, ParseTakesSixtyFourHexDigitsInEitherCase)
{
    EXPECT_EQ (ImageChecksum::parse (juce::String (abcSha256).toUpperCase()).value_or ("none"), abcSha256);
    EXPECT_EQ (ImageChecksum::parse (juce::String (" ") + abcSha256 + "\n").value_or ("none"), abcSha256);

    for (auto* bad : { "", "abc", "0x00", "g" })
        EXPECT_FALSE (ImageChecksum::parse (bad)) << bad;

    EXPECT_FALSE (ImageChecksum::parse (juce::String (abcSha256).dropLastCharacters (1)));
    EXPECT_FALSE (ImageChecksum::parse (juce::String (abcSha256) + "0"));
}

#if ! JUCE_WINDOWS
// A file longer than the protocol can carry is never sent, so never read through for its checksum.
TEST (ImageChecksum, FileBeyondTheProtocolIsNotRead)
{
    TempFile file (std::vector<juce::uint8> { 'a', 'b', 'c' });
    ASSERT_EQ (::truncate (file.path().toRawUTF8(), (off_t) 1 << 30), 0); // sparse: no disk
    EXPECT_FALSE (ImageChecksum::sha256OfFile (file.file));
}
#endif
