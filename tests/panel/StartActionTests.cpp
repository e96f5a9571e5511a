/*
 * Drives the panel through its own controls and members and checks what Start does with the
 * address field and the chosen file, along with file drops, the device watch, control locking and
 * status from another thread. The fixture gives each test a fresh panel. Where a test clicks a
 * button, it pumps the message loop before it reads the result. Tests that look only at the
 * address leave the panel without a file, so no update begins.
 */
#include "support/MessageLoop.h"
#include "support/RecordingPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace
{
class StartAction : public testing::Test
{
protected:
    // triggerClick() only posts the click to the message queue; without the pumping, the
    // expectations would run before the Start handler.
    void clickStart()
    {
        panel->startUpdateButton->triggerClick();
        pumpFor (20);
    }

    RecordingPanel panelUnderTest;
    RecordingPanel* const panel = &panelUnderTest;
};

} // namespace

// The reading rule itself is tested with StartAddress (tests/rules).
TEST_F (StartAction, TypedAddressIsReadAndWrittenBackInLowerCase)
{
    // setText() does not pass through the editor's input filter, so this text reaches Start as it
    // stands; the filter tests below insert at the caret instead. No file is chosen here, and the
    // address is read all the same.
    panel->addressEditor->setText ("0x1A2b", true);
    clickStart();

    EXPECT_EQ (panel->startAddress, 0x1a2b);
    EXPECT_EQ (panel->addressEditor->getText(), "0x1a2b");
}

TEST_F (StartAction, AddressFieldTakesOnlyHexDigitsAndX)
{
    // Typed or pasted: what the field shows is what Start reads.
    pumpFor (20); // the field settles before a user can type into it
    panel->addressEditor->selectAll();
    // The fourth character is a capital letter O, not a zero. It is dropped together with the
    // space and both z's, and the rest closes up to 0x8000.
    panel->addressEditor->insertTextAtCaret ("0x8O000 zz");
    EXPECT_EQ (panel->addressEditor->getText(), "0x8000");

    clickStart();
    EXPECT_EQ (panel->startAddress, 0x8000);
}

// Start reads the last eight digits: the field takes no more significant
// digits than an address has, so no typed digit is silently dropped.
TEST_F (StartAction, AddressFieldTakesAtMostEightSignificantDigits)
{
    pumpFor (20);
    panel->addressEditor->selectAll();
    // Nine digits, of which the last is refused. Had all nine stayed, reading the last eight would
    // give 0x80000, an address nobody typed.
    panel->addressEditor->insertTextAtCaret ("0x100080000");
    EXPECT_EQ (panel->addressEditor->getText(), "0x10008000");

    // Leading zeros are not significant; a digit typed in front of eight is refused.
    panel->addressEditor->selectAll();
    panel->addressEditor->insertTextAtCaret ("0x0012345678");
    EXPECT_EQ (panel->addressEditor->getText(), "0x0012345678");
    // Position 2 lies between the x and the first zero. A 9 there would make the two zeros behind
    // it significant, eleven digits in all, so the field stays as it was.
    panel->addressEditor->setCaretPosition (2);
    panel->addressEditor->insertTextAtCaret ("9");
    EXPECT_EQ (panel->addressEditor->getText(), "0x0012345678");

    clickStart();
    EXPECT_EQ (panel->startAddress, 0x12345678);
}

TEST_F (StartAction, WithNoFileReportsItAndStartsNothing)
{
    // Not zero, so that the check below shows Start resetting the value.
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
        // The file lives only in this inner block: it is gone at the closing brace, after the
        // panel has taken its path and before Start looks for it.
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
    // Differs from the image's 0x12340, so the result shows which of the two Start used.
    panel->addressEditor->setText ("0x80000", true);
    panel->firmwareFile = juce::File(); // keeps the update from starting

    clickStart();

    EXPECT_EQ (panel->startAddress, 0x12340);
    EXPECT_EQ (panel->addressEditor->getText(), "0x12340");
}

// An address that came with a Readme image holds for that image only: after a plain one is
// inspected, Start goes back to the field.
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
    // The first refresh takes over 0.4 and reports a change. With that certain, the 0.0 at the end
    // is a real reset and not a bar that never moved.
    ASSERT_TRUE (panel->progressBar->refresh());
    ASSERT_FALSE (panel->progressBar->refresh()); // repainted only when the value changes

    panel->refreshButton->triggerClick();
    pumpFor (20);
    EXPECT_EQ (panel->progress, 0.0);
    EXPECT_EQ (panel->progressBar->shownValue(), 0.0);
}

TEST_F (StartAction, DragFilterTakesOneBinFileOnly)
{
    struct Case
    {
        juce::StringArray paths;
        bool accepted;
    };
    const Case cases[] = {
        // clang-format off
        { { "/fw/FIRMWARE.BIN" },               true },
        { { "/fw/image.bin" },                  true },
        { { "/fw/image.Bin" },                  true },
        { { "/fw/fw.bin.txt" },                 false },
        { { "/fw/bin" },                        false },
        { { "/fw/a.bin", "/fw/b.bin" },         false },
        { {},                                   false },
        // clang-format on
    };

    for (const auto& c : cases)
        EXPECT_EQ (panel->isInterestedInFileDrag (c.paths), c.accepted) << c.paths.joinIntoString (",");
}

TEST_F (StartAction, DroppedFileIsInspected)
{
    TempFile image (std::vector<juce::uint8> (1000, 0x11));
    panel->filesDropped ({ image.path() }, 10, 10);

    EXPECT_EQ (panel->filePathEditor->getText(), image.path());
    // The size line counts in units of two bytes: 1000 / 2 = 500 = 0x1f4.
    EXPECT_EQ (panel->fileSizeEditor->getText(), "size: 0x1f4");
    EXPECT_EQ (panel->firmwareFile, image.file);
}

TEST_F (StartAction, DeviceReportArmsTheWatchButNoDeviceDoesNot)
{
    // The watch's clock runs from the panel's construction: armed it checks
    // that a found device is still listed, disarmed it looks for one plugged in.
    EXPECT_EQ (panel->juce::MultiTimer::getTimerInterval (MainContentComponent::deviceWatchTimerId), 500);
    // Disarmed by hand, so that the two reports below start from a known state.
    panel->deviceWatchArmed = false;

    panel->showTargetDevice ("No target device detected!");
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_FALSE (panel->deviceWatchArmed);

    panel->showTargetDevice ({});
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "");
    EXPECT_TRUE (panel->deviceWatchArmed);

    // The no-device text leaves the flag as it finds it: disarmed stayed disarmed above, armed
    // stays armed here. Neither report changes the 500 ms interval.
    panel->showTargetDevice ("No target device detected!");
    EXPECT_TRUE (panel->deviceWatchArmed);
    EXPECT_EQ (panel->juce::MultiTimer::getTimerInterval (MainContentComponent::deviceWatchTimerId), 500);
}

TEST_F (StartAction, AnyNonZeroUpdatingValueLocksTheSixControls)
{
    // 2 rather than 1, since every value but zero has to lock. The status line and the progress
    // bar stay enabled during an update.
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
    std::thread reporter ([&] {
        panel->showStatus ("from a worker");
        done = true;
    });

    // The loop is pumped before join(): a call that waits for the message thread would never
    // return if this thread were already blocked in join(). EXPECT rather than ASSERT lets a
    // timeout still reach join(), because destroying a joinable std::thread ends the program.
    EXPECT_TRUE (pumpUntil ([&] { return done.load(); }, 5000));
    reporter.join();
    EXPECT_EQ (panel->statusEditor->getText(), "from a worker");
}
