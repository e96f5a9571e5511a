#include "panel/MainContentComponent.h"
#include "panel/StartAddress.h"

MainContentComponent::~MainContentComponent()
{
    // A running update is asked to stop before anything is torn down. Its
    // notifications give up the message-thread lock once it has been asked, so
    // waiting for it here cannot deadlock, and none of them reaches a control
    // that is being deleted.
    stopUpdate();

    progressBar = nullptr;
    fileButton = nullptr;
    startUpdateButton = nullptr;
    filePathEditor = nullptr;
    midiOutBox = nullptr;
    midiInBox = nullptr;
    midiOutLabel = nullptr;
    midiInLabel = nullptr;
    refreshButton = nullptr;
    targetDeviceLabel = nullptr;
    targetDeviceEditor = nullptr;
    addressLabel = nullptr;
    addressEditor = nullptr;
    statusEditor = nullptr;
    fileSizeEditor = nullptr;
    statusLabel = nullptr;
    fileInfoEditor = nullptr;
}

void MainContentComponent::buttonClicked (juce::Button* button)
{
    progress = 0.0;

    if (button == fileButton.get())
    {
        juce::FileChooser chooser (TRANS ("Choose a binary file to open..."), juce::File(), "*.bin", true);

        if (chooser.browseForFileToOpen())
            inspectFirmwareFile (chooser.getResult().getFullPathName());
        else
            fileSizeEditor->setText ({}, true);
    }
    else if (button == startUpdateButton.get())
    {
        startUpdate();
    }
    else if (button == refreshButton.get())
    {
        refreshMidiDevices();
    }
}

void MainContentComponent::startUpdate()
{
    if (addressFromFile == 0)
        startAddress = StartAddress::read (addressEditor->getText());

    addressEditor->setText (StartAddress::format (startAddress), true);

    if (! firmwareFile.exists())
    {
        showStatus (TRANS ("File is not exists"));
        return;
    }

    setUpdating (1);

    // The worker gets its own copies of the address and the file: a file dropped
    // while it runs changes what the panel shows, never what is being written.
    auto previous = std::exchange (updateThread, std::make_unique<DUFUpdate> (*this, startAddress, firmwareFile));
    previous.reset();
    updateThread->startThread();
}

bool MainContentComponent::isInterestedInFileDrag (const juce::StringArray& files)
{
    return files.size() == 1 && files[0].toLowerCase().endsWith (".bin");
}

void MainContentComponent::filesDropped (const juce::StringArray& files, int, int)
{
    if (! files.isEmpty())
        inspectFirmwareFile (files[0]);
}

//==============================================================================
// The notifications may come from the update worker. Each holds the message
// thread's lock while it touches a control; a worker that has been asked to
// stop gets no lock and changes nothing.

void MainContentComponent::setUpdating (int isUpdating)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    updateRunning = isUpdating != 0;

    for (auto* c : lockedControls())
        c->setEnabled (! updateRunning);
}

juce::Array<juce::Component*> MainContentComponent::lockedControls() const
{
    return { fileButton.get(), startUpdateButton.get(), refreshButton.get(),
             midiOutBox.get(), midiInBox.get(), addressEditor.get() };
}

void MainContentComponent::showStatus (juce::String text)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (lock.lockWasGained())
        statusEditor->setText (text, true);
}

void MainContentComponent::showTargetDevice (juce::String text)
{
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    targetDeviceEditor->setText (text, true);

    if (text != TRANS ("No target device detected!"))
    {
        deviceWatchArmed = true;
        juce::MultiTimer::startTimer (deviceWatchTimerId, deviceWatchPeriodMs);
    }
}

void MainContentComponent::showProgress (double newProgress)
{
    // The progress bar reads `progress` on the message thread.
    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (lock.lockWasGained())
        progress = newProgress;
}
