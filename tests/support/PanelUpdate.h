#pragma once

#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/RecordingPanel.h"

#include <gtest/gtest.h>

/** A simulated device and the real panel that has discovered it; updates are
    started through the panel's own actions (drop, Start).
*/
class PanelWithDevice : public testing::Test
{
protected:
    explicit PanelWithDevice (SimulatedDevice::Settings settings = {})
        : device (std::make_unique<SimulatedDevice> (settings))
        , panel (std::make_unique<RecordingPanel>())
    {
    }

    /** Drops the file on the panel and presses Start; true once an update has been started. */
    bool start (const juce::String& path)
    {
        const int before = panel->updatesStarted;
        panel->filesDropped ({ path }, 0, 0);
        panel->startUpdateButton->triggerClick();
        return pumpUntil ([&] { return panel->updatesStarted > before; }, 5000);
    }

    bool updateRunning() const
    {
        return panel->updateThread != nullptr && panel->updateThread->isThreadRunning();
    }

    /** Runs the message loop until the worker has ended and the controls are back. */
    bool waitForEnd (int timeoutMs = 30000)
    {
        return pumpUntil ([this] { return ! updateRunning() && panel->lockedControlsEnabled (true); }, timeoutMs);
    }

    juce::String lastStatus() const
    {
        const auto lines = panel->statusLines();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }

    /** The status line without its "  TimeCnt:Ns" part, and N. */
    static std::pair<juce::String, int> splitTime (const juce::String& line)
    {
        const auto at = line.lastIndexOf ("  TimeCnt:");

        if (at < 0 || ! line.endsWith ("s"))
            return { line, -1 };

        return { line.substring (0, at), line.substring (at + 10, line.length() - 1).getIntValue() };
    }

    std::vector<juce::uint8> flashBytes (juce::uint32 address, juce::uint32 numWords) const
    {
        const auto block = device->readFlash (address, numWords);
        const auto* p = static_cast<const juce::uint8*> (block.getData());
        return { p, p + block.getSize() };
    }

    std::unique_ptr<SimulatedDevice> device;
    std::unique_ptr<RecordingPanel> panel;
};
