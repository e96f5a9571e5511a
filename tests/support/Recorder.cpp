/*
 * Stores what the engine's callbacks report and hands it to the test. Callbacks and getters take
 * the same lock, and the getters return copies, so a test can read while a worker thread is still
 * reporting.
 */
#include "support/Recorder.h"

void Recorder::deviceReported (const juce::String& text, bool)
{
    const std::lock_guard<std::mutex> sl (lock);
    targets.add (text);
}

void Recorder::updateReported (const UpdateReport& report)
{
    const std::lock_guard<std::mutex> sl (lock);
    statuses.add (report.statusLine());
}

void Recorder::updatingChanged (bool isUpdating)
{
    const std::lock_guard<std::mutex> sl (lock);
    updating.push_back (isUpdating ? 1 : 0);
}

juce::StringArray Recorder::targetDeviceTexts() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return targets;
}

juce::StringArray Recorder::statusLines() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return statuses;
}

std::vector<int> Recorder::updatingValues() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return updating;
}

juce::String Recorder::lastStatus() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return statuses.isEmpty() ? juce::String() : statuses[statuses.size() - 1];
}

bool Recorder::updateEnded() const
{
    const std::lock_guard<std::mutex> sl (lock);
    // An empty history means no update has been reported yet, so it does not count as ended;
    // otherwise the latest value decides.
    return ! updating.empty() && updating.back() == 0;
}
