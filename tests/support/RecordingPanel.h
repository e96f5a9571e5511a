#pragma once

#include "panel/MainContentComponent.h"

#include <mutex>

/** The real panel, with a record of every status line and device report it
    was given (the panel itself shows only the latest).
*/
class RecordingPanel : public MainContentComponent
{
public:
    ~RecordingPanel() override
    {
        // The worker and the MIDI input call into this class: stop them while the record exists.
        stopEngine();
    }

    void showStatus (juce::String text) override
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            statuses.add (text);
        }

        MainContentComponent::showStatus (text);
    }

    void showTargetDevice (juce::String text) override
    {
        {
            const std::lock_guard<std::mutex> sl (lock);
            targets.add (text);
        }

        MainContentComponent::showTargetDevice (text);
    }

    void setUpdating (int isUpdating) override
    {
        if (isUpdating != 0)
            ++updatesStarted;

        MainContentComponent::setUpdating (isUpdating);
    }

    /** How many times the Start action has locked the controls for an update. */
    std::atomic<int> updatesStarted { 0 };

    juce::StringArray statusLines() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return statuses;
    }

    juce::StringArray targetReports() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return targets;
    }

    /** The six controls that an update locks, all enabled (or all disabled). Listed
        here on their own, not taken from the panel, so a wrong list there shows.
    */
    bool lockedControlsEnabled (bool enabled) const
    {
        for (const juce::Component* c : { (const juce::Component*) fileButton.get(), (const juce::Component*) startUpdateButton.get(),
                                          (const juce::Component*) refreshButton.get(), (const juce::Component*) midiOutBox.get(),
                                          (const juce::Component*) midiInBox.get(), (const juce::Component*) addressEditor.get() })
            if (c->isEnabled() != enabled)
                return false;

        return true;
    }

private:
    mutable std::mutex lock;
    juce::StringArray statuses, targets;
};
