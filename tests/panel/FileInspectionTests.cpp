#include "rules/FirmwareFileInfo.h"
#include "support/RecordingPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#if ! JUCE_WINDOWS
#include <sys/stat.h>
#endif

// What a firmware file says about itself is tested with FirmwareFileInfo
// (tests/rules); here, that the panel shows it and records it in the engine.
namespace
{
class FileInspection : public testing::Test
{
protected:
    RecordingPanel panelUnderTest;
    RecordingPanel* const panel = &panelUnderTest;
};
} // namespace

TEST_F (FileInspection, ReadmeImageFillsTheFileRowAndBringsItsAddress)
{
    TempFile file (readmeImage (0x80000, { 'H', 'e', 'l', 'l', 'o' }, 300), "firmware.bin");
    panel->startAddress = 0x1234;

    panel->inspectFirmwareFile (file.path());

    EXPECT_EQ (panel->firmwareFile, file.file);
    EXPECT_EQ (panel->filePathEditor->getText(), file.path());
    EXPECT_EQ (panel->fileInfoEditor->getText(), "Hello");
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0x96");
    EXPECT_EQ (panel->addressFromFile, 1);
    EXPECT_EQ (panel->startAddress, 0x80000);
    EXPECT_EQ (panel->addressEditor->getText(), "0x80000");
}

// While the chosen file brings its own address, the field shows it and cannot
// be edited; a file that brings none gives back what the user typed.
TEST_F (FileInspection, AddressFieldShowsTheAddressTheUpdateWillUse)
{
    TempFile readme (readmeImage (0x12340, { 'h', 'i' }));
    TempFile plain (std::vector<juce::uint8> (1000, 0x11));
    panel->addressEditor->setText ("0x90000");

    panel->inspectFirmwareFile (readme.path());
    EXPECT_EQ (panel->addressEditor->getText(), "0x12340");
    EXPECT_TRUE (panel->addressEditor->isReadOnly());

    panel->inspectFirmwareFile (readme.path()); // chosen again: the typed text is kept
    panel->inspectFirmwareFile (plain.path());
    EXPECT_EQ (panel->addressEditor->getText(), "0x90000");
    EXPECT_FALSE (panel->addressEditor->isReadOnly());
}

TEST_F (FileInspection, PlainImageAfterReadmeKeepsTheAddressUntilStart)
{
    TempFile readme (readmeImage (0x12340, { 'h', 'i' }));
    TempFile plain (std::vector<juce::uint8> (1000, 0x11));
    panel->inspectFirmwareFile (readme.path());
    panel->inspectFirmwareFile (plain.path());

    EXPECT_EQ (panel->fileInfoEditor->getText(), FirmwareFileInfo::plainImageDescription);
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0x1f4");
    EXPECT_EQ (panel->addressFromFile, 0);
    EXPECT_EQ (panel->startAddress, 0x12340);
}

TEST_F (FileInspection, MissingFileIsRecordedWithSizeZero)
{
    const auto path = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("no-such-firmware.bin").getFullPathName();
    panel->inspectFirmwareFile (path);

    EXPECT_EQ (panel->filePathEditor->getText(), path);
    EXPECT_EQ (panel->firmwareFile.getFullPathName(), path);
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0");
    EXPECT_EQ (panel->addressFromFile, 0);
}

#if ! JUCE_WINDOWS
TEST_F (FileInspection, DroppedFifoDoesNotBlockTheWindow)
{
    TempFile file ({});
    const auto fifo = file.folder.getChildFile ("pipe.bin");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // Opening a FIFO with no writer would block the message thread for good.
    panel->filesDropped ({ fifo.getFullPathName() }, 0, 0);

    EXPECT_EQ (panel->filePathEditor->getText(), fifo.getFullPathName());
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0");
}
#endif

#if ! JUCE_WINDOWS // a Windows file name holds no line feed
// A name or a description from outside shows no control or format character:
// a line feed cannot put a line of its own in the file field, a bidi override
// cannot reorder it; the description keeps its own lines only. The file
// chosen is the file named, whatever is shown.
TEST_F (FileInspection, NameAndDescriptionShowNoControlCharacters)
{
    const juce::String name (juce::CharPointer_UTF8 ("evil\nUpdate Sucess!\xe2\x80\xae.bin"));
    TempFile file (readmeImage (0x80000, { 'a', '\r', '\n', 'b', 0x1b, '[', '2', 'J' }, 300), name);

    panel->inspectFirmwareFile (file.path());

    EXPECT_EQ (panel->firmwareFile, file.file);
    EXPECT_EQ (panel->filePathEditor->getText(), file.folder.getFullPathName() + "/evil?Update Sucess!?.bin");
    EXPECT_EQ (panel->fileInfoEditor->getText(), "a\nb?[2J");
}
#endif
