/*
 * Checks how a firmware file is classified before an update: plain image, sound library or Readme
 * image, with the description, size line and start address that go with it. The table-driven test
 * writes each case's bytes to a temporary file, inspects it and compares the fields. The edge
 * tests cover what the table cannot: sizes beyond 32 bits, very long texts, and paths that are not
 * regular files. In a Readme image the header states where the text lies and how long it is, and
 * several cases give values there that do not fit the file.
 */
#include "rules/FirmwareFileInfo.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <filesystem>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

using Bytes = std::vector<juce::uint8>;

namespace
{
const juce::String plainText = juce::String::fromUTF8 (u8"这是一个二进制文件!\nThis is a binary file!");
const juce::String libraryText = juce::String::fromUTF8 (u8"这是一个音色库文件!\nThis is a sound library file!");

// The text followed by zeros up to the given size. The size must be at least the length of the
// text, or the copy would run past the end of the buffer.
Bytes startingWith (const char* text, size_t size)
{
    Bytes b (size, 0x00);
    std::copy (text, text + std::strlen (text), b.begin());
    return b;
}

// The bytes of the text without its terminating zero. Despite the name it also carries the UTF-8
// text of one case unchanged.
Bytes ascii (const char* text) { return Bytes (text, text + std::strlen (text)); }

// The first argument is taken by value, so the caller's bytes stay as they were.
Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

using Kind = FirmwareFileInfo::Kind;

// One file and what inspecting it should yield. An example from the table: 128 bytes before the
// text plus the eleven of Hello World make 139, and 139 / 2 rounded down is 69, so the line reads
// 0x45. That header claims 20 or more bytes of text, but only the eleven present are shown.
struct InspectionCase
{
    const char* name;
    Bytes contents;
    juce::String description;
    // Half the byte count in hex, rounded down: three bytes give 0x1, one byte gives 0. Zero is
    // written without the 0x.
    const char* sizeLine;
    int addressFromFile; // 1 for a Readme image, which brings its start address
    // Signed, since a header may hold -1. It is compared only for Readme images; the other rows
    // just fill it with 0.
    int startAddress;
};

// GoogleTest finds this by argument lookup, so it has to stay in the same namespace as the struct.
// Without it a failure would print the raw bytes of the case instead of its name.
void PrintTo (const InspectionCase& c, std::ostream* os) { *os << c.name; }

class Inspection : public testing::TestWithParam<InspectionCase>
{};

const Bytes exampleText = ascii ("Hello World");

// The worked example: start address 0x80000, text of eleven bytes at byte 128.
Bytes exampleReadme() { return readmeImage (0x80000, exampleText, 300); }
} // namespace

// The opening word decides the kind and must match in case: Bank makes a library, while BANK and
// bank are plain. Readme alone is not enough either, as a file of 19 bytes that starts with it
// still counts as plain.
TEST_P (Inspection, TellsKindDescriptionSizeAndAddress)
{
    const auto& c = GetParam();
    TempFile file (c.contents, "firmware.bin");

    const auto info = FirmwareFileInfo::inspect (file.file);

    EXPECT_EQ (info.description, c.description);
    EXPECT_EQ (info.sizeLine, c.sizeLine);
    EXPECT_EQ (info.kind == Kind::readmeImage ? 1 : 0, c.addressFromFile);

    if (c.addressFromFile == 1)
    {
        EXPECT_EQ (info.startAddress, c.startAddress);
    }
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Files, Inspection, testing::Values (
    InspectionCase { "Plain1000",        Bytes (1000, 0x11),                     plainText,   "size: 0x1f4",   0, 0 },
    InspectionCase { "Empty",            Bytes(),                                plainText,   "size: 0",       0, 0 },
    InspectionCase { "OneByte",          Bytes (1, 0x52),                        plainText,   "size: 0",       0, 0 },
    InspectionCase { "ThreeBytes",       Bytes (3, 0x00),                        plainText,   "size: 0x1",     0, 0 },
    InspectionCase { "Plain128KiB",      Bytes (131072, 0xff),                   plainText,   "size: 0x10000", 0, 0 },
    InspectionCase { "Bank",             startingWith ("Bank", 100),             libraryText, "size: 0x32",    0, 0 },
    InspectionCase { "BankOnly",         ascii ("Bank"),                         libraryText, "size: 0x2",     0, 0 },
    InspectionCase { "BankLowerCase",    startingWith ("bank", 100),             plainText,   "size: 0x32",    0, 0 },
    InspectionCase { "BankUpperCase",    startingWith ("BANK", 100),             plainText,   "size: 0x32",    0, 0 },
    InspectionCase { "ReadmeUpperCase",  startingWith ("README", 300),           plainText,   "size: 0x96",    0, 0 },
    InspectionCase { "ReadmeLowerCase",  startingWith ("readme", 300),           plainText,   "size: 0x96",    0, 0 },
    InspectionCase { "ReadmeTooShort",   startingWith ("Readme", 19),            plainText,   "size: 0x9",     0, 0 },
    InspectionCase { "ReadmeExample",    exampleReadme(),                        "Hello World", "size: 0x96",  1, 0x80000 },
    InspectionCase { "ReadmeWithBom",    readmeImage (0x80000, concat ({ 0xef, 0xbb, 0xbf }, exampleText), 300),
                                                                                 "Hello World", "size: 0x96",  1, 0x80000 },
    InspectionCase { "ReadmeUtf8Chinese", readmeImage (0x10, ascii (u8"固件 v2\nFirmware v2"), 300),
                                                                                 juce::String::fromUTF8 (u8"固件 v2\nFirmware v2"), "size: 0x96", 1, 0x10 },
    InspectionCase { "ReadmeUtf16",      readmeImage (0x10, { 0xff, 0xfe, 0x2d, 0x4e, 0x41, 0x00 }, 300),
                                                                                 juce::String::fromUTF8 (u8"中A"), "size: 0x96", 1, 0x10 },
    InspectionCase { "ReadmeCodePage",   readmeImage (0x10, { 0xd6, 0xd0, 0xce, 0xc4 }, 300),
                                                                                 juce::String::fromUTF8 (u8"ÖÐÎÄ"), "size: 0x96", 1, 0x10 },
    InspectionCase { "ReadmeOneByte",    readmeImage (0x10, { 0xe9 }, 300),      juce::String::charToString (0xe9), "size: 0x96", 1, 0x10 },
    InspectionCase { "ReadmeZeroEndsText", readmeImage (0x10, { 'a', 'b', 0, 'c' }, 300), "ab", "size: 0x96", 1, 0x10 },
    InspectionCase { "ReadmeNoText",     readmeImage (0x10, {}, 300, 128, 0),    "",          "size: 0x96",    1, 0x10 },
    InspectionCase { "ReadmeNegativeAddress", readmeImage (-1, exampleText, 300), "Hello World", "size: 0x96", 1, -1 },
    InspectionCase { "ReadmeTextInHeader", readmeImage (0x10, {}, 300, 0, 6),    "Readme",    "size: 0x96",    1, 0x10 },
    // Out-of-range headers: what can be read is shown, or nothing.
    InspectionCase { "NegativeLength",   readmeImage (0x10, exampleText, 300, 128, -5),         "", "size: 0x96", 1, 0x10 },
    InspectionCase { "NegativeOffset",   readmeImage (0x10, exampleText, 300, -128, 11),        "", "size: 0x96", 1, 0x10 },
    InspectionCase { "OffsetPastTheEnd", readmeImage (0x10, exampleText, 300, 5000, 11),        "", "size: 0x96", 1, 0x10 },
    InspectionCase { "TextPastTheEnd",   readmeImage (0x10, exampleText, 0, 128, 20),           "Hello World", "size: 0x45", 1, 0x10 },
    InspectionCase { "HugeLength",       readmeImage (0x10, exampleText, 0, 128, 0x7fffffff),   "Hello World", "size: 0x45", 1, 0x10 }));
// clang-format on

TEST (InspectionEdges, SizeLineUsesTheLow32BitsOfHugeFiles)
{
    // The low 32 bits are taken as a signed number and then halved. 0x80000000 becomes
    // -2147483648, half of that is -1073741824, and this prints as 0xc0000000. For 0x100000002
    // only the 2 is left, which gives 0x1.
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x7ffffffe), "size: 0x3fffffff");
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x80000000), "size: 0xc0000000");
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x100000002), "size: 0x1");
}

TEST (InspectionEdges, HugeTextLengthReadsNoMoreThanTheBound)
{
    // A 1 GiB sparse file whose header claims a text of 2 GiB.
    auto bytes = readmeImage (0x10, ascii ("x"), 0, 128, 0x7fffffff);
    TempFile file (bytes);
    // Growing the file fills it with zeros, so the claimed length now has a full gigabyte behind
    // it that a reader without a bound would go through.
    std::filesystem::resize_file (file.path().toStdString(), (std::uintmax_t) 1 << 30);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    const auto info = FirmwareFileInfo::inspect (file.file);
    const auto elapsedMs = juce::Time::getMillisecondCounterHiRes() - start;

    EXPECT_EQ (info.kind, Kind::readmeImage);
    EXPECT_EQ (info.description, "x"); // the zeros after it end the text
    // A generous limit: reading a bounded piece takes far less, while loading the whole gigabyte
    // is likely to show.
    EXPECT_LT (elapsedMs, 1000.0);
}

TEST (InspectionEdges, DescriptionIsCutAtTheBound)
{
    // Plain ASCII, so bytes and characters count alike and the length of the description can be
    // compared with a limit given in bytes.
    const Bytes text (FirmwareFileInfo::maxDescriptionBytes + 5000, 'a');
    TempFile file (readmeImage (0x10, text));

    EXPECT_EQ (FirmwareFileInfo::inspect (file.file).description.length(), FirmwareFileInfo::maxDescriptionBytes);
}

#if ! JUCE_WINDOWS
// The check has to come before the file is opened, because opening a FIFO for reading waits until
// some process opens it for writing, and the window would hang with it.
TEST (InspectionEdges, OnlyRegularFilesAreOpened)
{
    TempFile file (exampleReadme());
    const auto fifo = file.folder.getChildFile ("fifo.bin");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    EXPECT_TRUE (FirmwareFileInfo::isRegularFile (file.file));
    EXPECT_FALSE (FirmwareFileInfo::isRegularFile (fifo)); // a FIFO with no writer: opening it would block
    EXPECT_FALSE (FirmwareFileInfo::isRegularFile (file.folder));
    // A character device: it exists and can be read, yet it is no regular file.
    EXPECT_FALSE (FirmwareFileInfo::isRegularFile (juce::File ("/dev/null")));
    EXPECT_FALSE (FirmwareFileInfo::isRegularFile (file.folder.getChildFile ("missing.bin")));

    // Returns at once, as a plain image of size 0.
    const auto info = FirmwareFileInfo::inspect (fifo);
    // What is not opened gets the same answer as an empty file, so a caller cannot tell the two
    // apart from these fields.
    EXPECT_EQ (info.kind, Kind::plainImage);
    EXPECT_EQ (info.sizeLine, "size: 0");
}
#endif
