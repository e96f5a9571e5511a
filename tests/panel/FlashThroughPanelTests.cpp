#include "midi/VirtualMidiPorts.h"
#include "support/PanelUpdate.h"
#include "support/Ports.h"
#include "support/TempFiles.h"

#include <filesystem>

namespace
{
using FlashThroughPanel = PanelWithDevice;

std::vector<juce::uint8> padded (std::vector<juce::uint8> image)
{
    if (image.size() % 2 != 0)
        image.push_back (0xff);

    return image;
}
} // namespace

TEST_F (FlashThroughPanel, OneMebibyteImageReachesTheFlash)
{
    const auto image = randomBytes (1 << 20, 7);
    TempFile file (image);

    ASSERT_TRUE (start (file.path()));
    EXPECT_TRUE (panel->lockedControlsEnabled (false));
    ASSERT_TRUE (waitForEnd());

    const auto lines = panel->statusLines();
    ASSERT_GE (lines.size(), 3);
    EXPECT_EQ (lines[0], "Wait Flash Erase...  Address:0x80000  TimeCnt:0s");
    EXPECT_EQ (splitTime (lines[1]).first, "File Write Start...  Address:0x80080");
    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x100000");
    EXPECT_GE (splitTime (lastStatus()).second, 0);
    EXPECT_EQ (panel->statusEditor->getText(), lastStatus());
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "SyrnaveltSIM1");

    EXPECT_EQ (flashBytes (0x80000, (juce::uint32) image.size() / 2), image);
    EXPECT_EQ (device->writtenWordCount(), image.size() / 2);
    EXPECT_EQ (panel->progress, 1.0);
    EXPECT_TRUE (panel->lockedControlsEnabled (true));

    // The bar shows the full value, and was told of every change as it came:
    // it has no timer of its own to notice one it was not told of.
    EXPECT_EQ (panel->progressBar->shownValue(), 1.0);
    EXPECT_FALSE (panel->progressBar->refresh());
}

// The engine's clock counts an update's time, and only then: an idle window
// is not woken ten times a second for it.
TEST_F (FlashThroughPanel, EngineClockRunsOnlyWhileAnUpdateDoes)
{
    EXPECT_FALSE (panel->juce::Timer::isTimerRunning());

    TempFile file (randomBytes (1000));
    device->setTiming (0.0, 1500.0, 0.0); // the erase takes 1.5 s
    ASSERT_TRUE (start (file.path()));
    EXPECT_TRUE (panel->juce::Timer::isTimerRunning());
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x801f4");
    EXPECT_GE (splitTime (lastStatus()).second, 1); // counted through the erase
    EXPECT_FALSE (panel->juce::Timer::isTimerRunning());
}

TEST_F (FlashThroughPanel, OddSizedImageGetsThePadByteAndTypedAddress)
{
    const auto image = randomBytes (1001, 8);
    TempFile file (image);
    panel->addressEditor->setText ("1000", true);

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (panel->addressEditor->getText(), "0x1000");
    EXPECT_EQ (panel->statusLines()[0], "Wait Flash Erase...  Address:0x1000  TimeCnt:0s");
    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x11f4"); // 0x1000 + 1001 / 2
    EXPECT_EQ (flashBytes (0x1000, 501), padded (image));
    EXPECT_EQ (device->writtenRunFrom (0x1000), 501u);
}

TEST_F (FlashThroughPanel, ReadmeImageIsWrittenWholeAtItsOwnAddress)
{
    const auto image = readmeImage (0x40000, { 'v', '1' }, 600);
    TempFile file (image);

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (panel->addressEditor->getText(), "0x40000");
    EXPECT_EQ (flashBytes (0x40000, 300), image); // the header travels as part of the image
}

TEST_F (FlashThroughPanel, EmptyFileSucceedsRightAfterTheHeader)
{
    TempFile file ({});

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (lastStatus(), "Update Sucess!  Address:0x80000  TimeCnt:0s");
    const auto received = device->getReceived();
    ASSERT_FALSE (received.empty());
    EXPECT_EQ (received.back().kind, SimulatedDevice::Kind::blockHeader);
    EXPECT_EQ (received.back().numWords, 0);
}

// Mend: the worker works on its own copies, so a drop during an update changes only the panel.
TEST_F (FlashThroughPanel, DropDuringAnUpdateDoesNotChangeWhatIsWritten)
{
    device->setTiming (1.0, 0.0, 0.0);
    const auto first = randomBytes (64 * 1024, 1);
    TempFile firstFile (first);
    TempFile secondFile (readmeImage (0x200000, { 'B' }, 4096));

    ASSERT_TRUE (start (firstFile.path()));
    ASSERT_TRUE (pumpUntil ([this] { return device->getMessageCount() >= 2; }));
    panel->filesDropped ({ secondFile.path() }, 0, 0);
    EXPECT_EQ (panel->filePathEditor->getText(), secondFile.path());
    EXPECT_EQ (panel->firmwareFile, secondFile.file);
    EXPECT_EQ (panel->startAddress, 0x200000);

    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x88000");
    EXPECT_EQ (flashBytes (0x80000, 32 * 1024), first);
    EXPECT_EQ (device->writtenWordCount(), 32u * 1024u);
}

// Mend: a failure to read is never reported as success.
TEST_F (FlashThroughPanel, UnreadableImageFailsWithReadError)
{
    TempFile holder ({});
    const auto folder = holder.folder.getChildFile ("folder.bin");
    ASSERT_TRUE (folder.createDirectory());

    ASSERT_TRUE (start (folder.getFullPathName()));
    ASSERT_TRUE (waitForEnd());

    EXPECT_TRUE (lastStatus().startsWith ("Update Fail,read error!  Address:0x80000  TimeCnt:")) << lastStatus();
    EXPECT_EQ (device->writtenWordCount(), 0u);
}

// Mend: a length the 28-bit field cannot carry is refused before anything is sent.
TEST_F (FlashThroughPanel, OversizedImagesAreRefusedBeforeAnythingIsSent)
{
    for (const auto size : { (std::uintmax_t) 1 << 29, ((std::uintmax_t) 1 << 31) + 10 })
    {
        TempFile file ({});
        std::filesystem::resize_file (file.path().toStdString(), size); // sparse: takes no space

        device->clearRecord();
        ASSERT_TRUE (start (file.path()));
        ASSERT_TRUE (waitForEnd());

        EXPECT_EQ (lastStatus(), "Update Fail,file too large!  Address:0x80000  TimeCnt:0s");
        EXPECT_EQ (device->getMessageCount(), 0);
    }
}

TEST_F (FlashThroughPanel, AddressBeyondTheFieldsIsRefusedBeforeAnythingIsSent)
{
    TempFile file (randomBytes (1000));
    panel->addressEditor->setText ("0x10080000", true);
    device->clearRecord();

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());

    // Cut to 28 bits it would have gone to 0x80000: the window says so instead.
    EXPECT_EQ (lastStatus(), "Update Fail,address out of range!  Address:0x10080000  TimeCnt:0s");
    EXPECT_EQ (panel->statusEditor->getText(), lastStatus());
    device->waitUntilIdle (2000);
    EXPECT_TRUE (device->getReceived().empty());
}

TEST_F (FlashThroughPanel, LateReplyDoesNotSpoilRefreshOrTheNextStart)
{
    TempFile file (randomBytes (1000));
    device->setFaults ([] { SimulatedDevice::Faults f; f.late[3] = 2600.0; return f; }());

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());
    ASSERT_EQ (splitTime (lastStatus()).first, "Update Fail,time out!  Address:0x80080");

    ASSERT_TRUE (pumpUntil ([this] { return device->hasReplied (3); }));
    pumpFor (100);
    device->setFaults ({});

    panel->targetDeviceEditor->setText ({}, true);
    panel->refreshButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return panel->targetDeviceEditor->getText().isNotEmpty(); }));
    EXPECT_EQ (panel->targetDeviceEditor->getText(), "SyrnaveltSIM1");

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x801f4");
}

TEST_F (FlashThroughPanel, BoxChoiceQueuedBeforeStartDoesNotReopenThePortsUnderTheUpdate)
{
    // A second pair of ports, listed after the device's.
    VirtualMidiInputSource otherInput (juce::MidiDeviceInfo ("Keyboard", "keyboard"));
    VirtualMidiOutputSink otherOutput (juce::MidiDeviceInfo ("Keyboard", "keyboard"), [] (const juce::MidiMessage&) {});
    panel->refreshButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([this] { return panel->midiInBox->getNumItems() == inputIndexOf ("keyboard") + 1; }));

    device->setTiming (1.0, 0.0, 0.0);
    TempFile file (randomBytes (32 * 1024));
    panel->filesDropped ({ file.path() }, 0, 0);

    // The choice's notification is still queued when Start runs.
    panel->midiInBox->setSelectedItemIndex (inputIndexOf ("keyboard"), juce::sendNotificationAsync);
    panel->buttonClicked (panel->startUpdateButton.get());
    ASSERT_TRUE (waitForEnd());

    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x84000");
    ASSERT_NE (panel->midiInput, nullptr);
    EXPECT_EQ (panel->midiInput->getIdentifier(), device->getSettings().inputIdentifier);
    EXPECT_EQ (panel->midiInBox->getSelectedItemIndex(), inputIndexOf (device->getSettings().inputIdentifier));
}

// Start inspects the file again: a file rebuilt since it was chosen is shown
// and written as it is now, at its own Readme address; Start on an unchanged
// file does the same as before.
TEST_F (FlashThroughPanel, StartInspectsTheFileAgain)
{
    const auto first = readmeImage (0x40000, { 'o', 'n', 'e' }, 4096);
    TempFile file (first);

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());
    EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x40800");

    const auto rebuilt = readmeImage (0x100000, { 't', 'w', 'o' }, 4096);
    ASSERT_TRUE (file.file.replaceWithData (rebuilt.data(), rebuilt.size()));

    for (int press = 0; press < 2; ++press)
    {
        panel->startUpdateButton->triggerClick();
        ASSERT_TRUE (pumpUntil ([&] { return panel->updatesStarted == 2 + press; }, 5000));
        ASSERT_TRUE (waitForEnd());

        EXPECT_EQ (panel->addressEditor->getText(), "0x100000");
        EXPECT_EQ (panel->fileInfoEditor->getText(), "two");
        EXPECT_EQ (splitTime (lastStatus()).first, "Update Sucess!  Address:0x100800");
        EXPECT_EQ (flashBytes (0x100000, 2048), rebuilt);
    }

    EXPECT_EQ (flashBytes (0x40000, 2048), first);
}
