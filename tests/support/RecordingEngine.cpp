#include "support/RecordingEngine.h"

RecordingEngine::~RecordingEngine()
{
    // The worker reports into this class's members: stop it while they exist.
    stopUpdate();
}

void RecordingEngine::showTargetDevice (juce::String text)
{
    const std::lock_guard<std::mutex> sl (lock);
    targets.add (text);
}

void RecordingEngine::showStatus (juce::String text)
{
    const std::lock_guard<std::mutex> sl (lock);
    statuses.add (text);
}

void RecordingEngine::setUpdating (int isUpdating)
{
    const std::lock_guard<std::mutex> sl (lock);
    updating.push_back (isUpdating);
}

juce::StringArray RecordingEngine::targetDeviceTexts() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return targets;
}

juce::StringArray RecordingEngine::statusLines() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return statuses;
}

std::vector<int> RecordingEngine::updatingValues() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return updating;
}

juce::String RecordingEngine::lastStatus() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1];
}

void RecordingEngine::startUpdate (int address, const juce::File& file)
{
    progress = 0.0;
    updateThread = std::make_unique<DUFUpdate> (*this, address, file);
    updateThread->startThread();
}

bool RecordingEngine::updateEnded() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return ! updating.empty() && updating.back() == 0;
}
