#include "rules/FirmwareFileInfo.h"
#include "support/RecordingPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

using Bytes = std::vector<juce::uint8>;

namespace
{
const juce::String plainText = juce::String::fromUTF8 (u8"这是一个二进制文件!\nThis is a binary file!");
const juce::String libraryText = juce::String::fromUTF8 (u8"这是一个音色库文件!\nThis is a sound library file!");
constexpr int untouched = 0x1234; // startAddress before each inspection

Bytes startingWith (const char* text, size_t size)
{
    Bytes b (size, 0x00);
    std::copy (text, text + std::strlen (text), b.begin());
    return b;
}

Bytes ascii (const char* text) { return Bytes (text, text + std::strlen (text)); }

Bytes concat (Bytes a, const Bytes& b)
{
    a.insert (a.end(), b.begin(), b.end());
    return a;
}

struct InspectionCase
{
    const char* name;
    Bytes contents;
    juce::String description;
    const char* sizeLine;
    int addressFromFile;
    int startAddress;
};

void PrintTo (const InspectionCase& c, std::ostream* os) { *os << c.name; }

class FileInspection : public testing::TestWithParam<InspectionCase>
{
protected:
    static void SetUpTestSuite() { panel = new RecordingPanel(); }
    static void TearDownTestSuite() { delete panel; panel = nullptr; }

    static RecordingPanel* panel;
};

RecordingPanel* FileInspection::panel = nullptr;

using InspectionEdges = FileInspection;

const Bytes exampleText = ascii ("Hello World");

// The worked example: start address 0x80000, text of eleven bytes at byte 128.
Bytes exampleReadme() { return readmeImage (0x80000, exampleText, 300); }
} // namespace

TEST_P (FileInspection, ShowsKindDescriptionAndSize)
{
    const auto& c = GetParam();
    TempFile file (c.contents, "firmware.bin");
    panel->startAddress = untouched;
    panel->addressFromFile = 1 - c.addressFromFile;

    panel->inspectFirmwareFile (file.path());

    EXPECT_EQ (panel->firmwareFile, file.file);
    EXPECT_EQ (panel->filePathEditor->getText(), file.path());
    EXPECT_EQ (panel->fileInfoEditor->getText(), c.description);
    EXPECT_EQ (panel->fileSizeEditor->getText(), c.sizeLine);
    EXPECT_EQ (panel->addressFromFile, c.addressFromFile);
    EXPECT_EQ (panel->startAddress, c.startAddress);
}

INSTANTIATE_TEST_SUITE_P (Files, FileInspection, testing::Values (
    InspectionCase { "Plain1000",        Bytes (1000, 0x11),                     plainText,   "size: 0x1f4",   0, untouched },
    InspectionCase { "Empty",            Bytes(),                                plainText,   "size: 0",       0, untouched },
    InspectionCase { "OneByte",          Bytes (1, 0x52),                        plainText,   "size: 0",       0, untouched },
    InspectionCase { "ThreeBytes",       Bytes (3, 0x00),                        plainText,   "size: 0x1",     0, untouched },
    InspectionCase { "Plain128KiB",      Bytes (131072, 0xff),                   plainText,   "size: 0x10000", 0, untouched },
    InspectionCase { "Bank",             startingWith ("Bank", 100),             libraryText, "size: 0x32",    0, untouched },
    InspectionCase { "BankOnly",         ascii ("Bank"),                         libraryText, "size: 0x2",     0, untouched },
    InspectionCase { "BankLowerCase",    startingWith ("bank", 100),             plainText,   "size: 0x32",    0, untouched },
    InspectionCase { "BankUpperCase",    startingWith ("BANK", 100),             plainText,   "size: 0x32",    0, untouched },
    InspectionCase { "ReadmeUpperCase",  startingWith ("README", 300),           plainText,   "size: 0x96",    0, untouched },
    InspectionCase { "ReadmeLowerCase",  startingWith ("readme", 300),           plainText,   "size: 0x96",    0, untouched },
    InspectionCase { "ReadmeTooShort",   startingWith ("Readme", 19),            plainText,   "size: 0x9",     0, untouched },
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

TEST_F (InspectionEdges, MissingFileIsRecordedWithSizeZero)
{
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-firmware.bin").getFullPathName();
    panel->inspectFirmwareFile (path);

    EXPECT_EQ (panel->filePathEditor->getText(), path);
    EXPECT_EQ (panel->firmwareFile.getFullPathName(), path);
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0");
    EXPECT_EQ (panel->addressFromFile, 0);
}

TEST_F (InspectionEdges, SizeLineUsesTheLow32BitsOfHugeFiles)
{
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x7ffffffe), "size: 0x3fffffff");
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x80000000), "size: 0xc0000000");
    EXPECT_EQ (FirmwareFileInfo::sizeLineFor (0x100000002), "size: 0x1");
}
