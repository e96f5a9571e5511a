#include "panel/MainContentComponent.h"
#include "rules/StartAddress.h"

MainContentComponent::~MainContentComponent()
{
    // Before anything is torn down, no thread may call into this object any
    // more: the update worker is asked to stop and waited for (its notifications
    // give up the message-thread lock once it has been asked, so this cannot
    // deadlock), the MIDI input stops delivering and the clock stops. A class
    // derived from the panel does the same first in its own destructor.
    stopEngine();
    juce::MultiTimer::stopTimer (deviceWatchTimerId);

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
    progressBar->refresh();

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
        runStartAction();
    }
    else if (button == refreshButton.get())
    {
        refreshMidiDevices();
    }
}

void MainContentComponent::runStartAction()
{
    // The file is inspected again: the address, size and description shown,
    // and what the worker checks the stream it sends from against, are what
    // the file holds now, not when it was chosen.
    std::optional<FirmwareFileInfo> inspected;

    if (firmwareFile.exists())
    {
        inspected = FirmwareFileInfo::inspect (firmwareFile);
        showInspection (*inspected);
    }

    if (addressFromFile == 0)
        startAddress = StartAddress::read (addressEditor->getText());

    addressEditor->setText (StartAddress::format (startAddress), true);

    if (! firmwareFile.exists())
    {
        showStatus (TRANS ("File is not exists"));
        return;
    }

    // The record shows the SHA-256 of the bytes the worker reads and sends.
    auto image = std::make_shared<FirmwareImage> (firmwareFile, std::move (inspected));
    beginRecord (image);
    startUpdate (startAddress, std::move (image));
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
//
// What keeps JUCE 7.0.5's MessageManagerLock safe here (its posted message can
// outlive an aborted lock, and Lock::abort had crashes before 7.0.6): only the
// update worker ever takes the lock, only the message thread ever asks the
// worker to stop (so only the message thread aborts a lock attempt, and it
// then waits for the worker to end), and the MIDI input threads never take it
// (they only record a reply and signal the worker).

void MainContentComponent::setUpdating (int isUpdating)
{
    // The worker's last report: the record is complete, and the engine's
    // clock, which counted the update's time, stops until the next one
    // (juce::Timer may be started and stopped from any thread).
    if (isUpdating == 0)
    {
        finishRecord();
        juce::Timer::stopTimer();
    }
    else
    {
        juce::Timer::startTimer (clockPeriodMs);
    }

    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    updateRunning = isUpdating != 0;
    progressBar->refresh(); // an update starts from 0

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
    recordDevice (text);

    const juce::MessageManagerLock lock (juce::Thread::getCurrentThread());

    if (! lock.lockWasGained())
        return;

    targetDeviceEditor->setText (text, true);

    if (text != noTargetDeviceText())
        deviceWatchArmed = true;
}

void MainContentComponent::showProgress (double newProgress)
{
    // The progress bar reads `progress` on the message thread. The value is
    // handed over without waiting for that thread: the worker goes on with the
    // update, and the message thread takes the latest value when it gets to it.
    if (juce::MessageManager::getInstance()->isThisTheMessageThread())
    {
        progress = newProgress;
        progressBar->refresh();
        return;
    }

    pendingProgress = newProgress;
    progressUpdater.triggerAsyncUpdate();
}

void MainContentComponent::ProgressUpdater::handleAsyncUpdate()
{
    owner.progress = owner.pendingProgress.load();

    if (owner.progressBar != nullptr)
        owner.progressBar->refresh();
}
