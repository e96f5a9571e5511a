#include "support/MessageLoop.h"
#include "support/RecordingPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace
{
class StartAction : public testing::Test
{
protected:
    static void SetUpTestSuite() { panel = new RecordingPanel(); }
    static void TearDownTestSuite() { delete panel; panel = nullptr; }

    void SetUp() override
    {
        panel->firmwareFile = juce::File();
        panel->addressFromFile = 0;
        panel->statusEditor->clear();
    }

    void clickStart()
    {
        panel->startUpdateButton->triggerClick();
        pumpFor (20);
    }

    static RecordingPanel* panel;
};

RecordingPanel* StartAction::panel = nullptr;

struct AddressCase
{
    const char* typed;
    int expectedAddress;
    const char* shownAfterwards;
};

void PrintTo (const AddressCase& c, std::ostream* os) { *os << '"' << c.typed << '"'; }

class StartAddressTable : public StartAction,
                          public testing::WithParamInterface<AddressCase> {};
} // namespace

TEST_P (StartAddressTable, TypedAddressIsReadAsHexAndWrittenBack)
{
    panel->addressEditor->setText (GetParam().typed, true);
    clickStart();

    EXPECT_EQ (panel->startAddress, GetParam().expectedAddress);
    EXPECT_EQ (panel->addressEditor->getText(), GetParam().shownAfterwards);
}

INSTANTIATE_TEST_SUITE_P (EdgeCases, StartAddressTable, testing::Values (
    AddressCase { "0x80000",     0x80000,    "0x80000" },
    AddressCase { "80000",       0x80000,    "0x80000" },
    AddressCase { "0X80000",     0x80000,    "0x80000" },
    AddressCase { "0x8 00 00",   0x80000,    "0x80000" },
    AddressCase { "0x1A2b",      0x1a2b,     "0x1a2b" },
    AddressCase { "100",         0x100,      "0x100" },
    AddressCase { "",            0,          "0" },
    AddressCase { "xyz",         0,          "0" },
    AddressCase { "123456789",   0x23456789, "0x23456789" },
    AddressCase { "fffffffff",   -1,         "0xffffffff" }));

TEST_F (StartAction, WithNoFileReportsItAndStartsNothing)
{
    panel->progress = 0.7;
    clickStart();

    EXPECT_EQ (panel->statusEditor->getText(), "File is not exists");
    EXPECT_EQ (panel->progress, 0.0);
    EXPECT_TRUE (panel->lockedControlsEnabled (true));
    EXPECT_EQ (panel->updateThread, nullptr);
}

TEST_F (StartAction, FileGoneSinceInspectionIsReported)
{
    {
        TempFile image ({ 1, 2, 3, 4 });
        panel->inspectFirmwareFile (image.path());
    }

    clickStart();
    EXPECT_EQ (panel->statusEditor->getText(), "File is not exists");
    EXPECT_EQ (panel->updateThread, nullptr);
}

TEST_F (StartAction, ReadmeImageSuppliesTheAddressWhateverTheFieldHolds)
{
    TempFile image (readmeImage (0x12340, { 'h', 'i' }));
    panel->inspectFirmwareFile (image.path());
    panel->addressEditor->setText ("0x80000", true);
    panel->firmwareFile = juce::File(); // keeps the update from starting

    clickStart();

    EXPECT_EQ (panel->startAddress, 0x12340);
    EXPECT_EQ (panel->addressEditor->getText(), "0x12340");
}

TEST_F (StartAction, PlainImageAfterReadmeReadsTheFieldAgain)
{
    TempFile readme (readmeImage (0x12340, { 'h', 'i' }));
    TempFile plain ({ 1, 2, 3 });
    panel->inspectFirmwareFile (readme.path());
    panel->inspectFirmwareFile (plain.path());
    EXPECT_EQ (panel->startAddress, 0x12340); // kept until Start replaces it

    panel->addressEditor->setText ("0x40000", true);
    panel->firmwareFile = juce::File();
    clickStart();

    EXPECT_EQ (panel->startAddress, 0x40000);
}

TEST_F (StartAction, RefreshAlsoEmptiesTheProgressBar)
{
    panel->progress = 0.4;
    panel->refreshButton->triggerClick();
    pumpFor (20);
    EXPECT_EQ (panel->progress, 0.0);
}

TEST_F (StartAction, DragFilterTakesOneBinFileOnly)
{
    struct Case { juce::StringArray paths; bool accepted; };
    const Case cases[] = {
        { { "/fw/FIRMWARE.BIN" },               true },
        { { "/fw/image.bin" },                  true },
        { { "/fw/image.Bin" },                  true },
        { { "/fw/fw.bin.txt" },                 false },
        { { "/fw/bin" },                        false },
        { { "/fw/a.bin", "/fw/b.bin" },         false },
        { {},                                   false },
    };

    for (const auto& c : cases)
        EXPECT_EQ (panel->isInterestedInFileDrag (c.paths), c.accepted) << c.paths.joinIntoString (",");
}

TEST_F (StartAction, DroppedFileIsInspected)
{
    TempFile image (std::vector<juce::uint8> (1000, 0x11));
    panel->filesDropped ({ image.path() }, 10, 10);

    EXPECT_EQ (panel->filePathEditor->getText(), image.path());
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0x1f4");
    EXPECT_EQ (panel->firmwareFile, image.file);
}

TEST_F (StartAction, DeviceReportArmsTheWatchButNoDeviceDoesNot)
{
    panel->deviceWatchArmed = false;
    panel->juce::MultiTimer::stopTimer (MainContentComponent::deviceWatchTimerId);

    panel->showTargetDevice ("No target device detected!");
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_FALSE (panel->deviceWatchArmed);
    EXPECT_FALSE (panel->juce::MultiTimer::isTimerRunning (MainContentComponent::deviceWatchTimerId));

    panel->showTargetDevice ({});
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "");
    EXPECT_TRUE (panel->deviceWatchArmed);
    EXPECT_EQ (panel->juce::MultiTimer::getTimerInterval (MainContentComponent::deviceWatchTimerId), 500);

    panel->showTargetDevice ("No target device detected!");
    EXPECT_TRUE (panel->deviceWatchArmed);
}

TEST_F (StartAction, AnyNonZeroUpdatingValueLocksTheSixControls)
{
    panel->setUpdating (2);
    EXPECT_TRUE (panel->lockedControlsEnabled (false));
    EXPECT_TRUE (panel->statusEditor->isEnabled());
    EXPECT_TRUE (panel->progressBar->isEnabled());

    panel->setUpdating (0);
    EXPECT_TRUE (panel->lockedControlsEnabled (true));
}

TEST_F (StartAction, NotificationsFromAnotherThreadWaitForTheMessageThread)
{
    std::atomic<bool> done { false };
    std::thread reporter ([&]
    {
        panel->showStatus ("from a worker");
        done = true;
    });

    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 5000));
    reporter.join();
    EXPECT_EQ (panel->statusEditor->getText(), "from a worker");
}
