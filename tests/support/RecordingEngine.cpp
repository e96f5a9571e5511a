/*
 * Keeps every notification from the engine in order of arrival, under one mutex, so a test can
 * read the lists while other threads add to them. The readers return copies, which later
 * notifications don't change. Nothing clears the lists, so they cover the object's whole life.
 */
#include "support/RecordingEngine.h"

RecordingEngine::~RecordingEngine()
{
    // The worker and the MIDI input call into this class: stop them while its members exist.
    stopEngine();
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

bool RecordingEngine::updateEnded() const
{
    const std::lock_guard<std::mutex> sl (lock);
    // Only the newest value counts: 1, 0 gives true, 1, 0, 1 gives false again, and so does an
    // empty list.
    return ! updating.empty() && updating.back() == 0;
}
