// The record of each update the window starts: begun at Start, fed by the
// engine's reports from the worker and the MIDI threads, written into the
// records' folder as the update ends.
#include "panel/MainContentComponent.h"

void MainContentComponent::beginRecord (std::shared_ptr<const FirmwareImage> image)
{
    // The inspection is dereferenced below, so the image must already carry one; runStartAction
    // passes it in when it builds the image.
    jassert (image->getInspected().has_value());
    auto record = std::make_unique<UpdateRecord> ("Tonflasher");
    record->setPorts (MidiPorts::getInputDevices(), MidiPorts::getOutputDevices(), inputIndex, outputIndex,
                      "chosen in the window's MIDI Device In and Out boxes");
    record->setImage (image, *image->getInspected(), startAddress);

    // The record is filled before the lock is taken, so reporting threads wait only for the
    // pointer to change hands.
    const std::lock_guard<std::mutex> rl (recordLock);
    currentRecord = std::move (record);
}

void MainContentComponent::finishRecord()
{
    const std::lock_guard<std::mutex> rl (recordLock);

    // Without a record begun here there is nothing to write, and the latest file stays as it was.
    if (currentRecord == nullptr)
        return;

    // An empty File counts as not written, so the previous record remains the latest one.
    if (const auto written = currentRecord->writeInto (UpdateRecord::defaultFolder()); written != juce::File())
        latestRecordFile = written;

    // Reports that arrive from here on find a null pointer and are dropped, until beginRecord sets
    // the next record.
    currentRecord.reset();
}

juce::File MainContentComponent::latestRecord() const
{
    const std::lock_guard<std::mutex> rl (recordLock);
    return latestRecordFile;
}

void MainContentComponent::updateReported (const UpdateReport& report)
{
    const std::lock_guard<std::mutex> rl (recordLock);

    if (currentRecord != nullptr)
        currentRecord->updateReported (report);
}

void MainContentComponent::traceMessage (bool sent, const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> rl (recordLock);

    if (currentRecord != nullptr)
        currentRecord->messageTraced (sent, message);
}

void MainContentComponent::recordDevice (const juce::String& text)
{
    const std::lock_guard<std::mutex> rl (recordLock);

    // The flag is false for the text that says no device was found.
    if (currentRecord != nullptr)
        currentRecord->deviceReported (text, text != noTargetDeviceText());
}
