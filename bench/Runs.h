#pragma once

#include "sim/SimulatedDevice.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** One image flashed into the simulated device through the real engine, by
    one of the two hosts: the console path (the engine alone, as
    tonflasher-cli drives it) or the window path (the real panel in a window on
    a live message loop, started with its own Start action).
*/
namespace Runs
{
enum class Path
{
    console,
    window
};

struct Result
{
    double seconds = 0.0; // from the start to the worker's last report
    bool success = false;
    std::vector<SimulatedDevice::Received> record;

    // When the host handed each message to its output, and when its input
    // delivered each reply to the engine (Time::getMillisecondCounterHiRes).
    std::vector<double> sentMs, deliveredMs;

    // Window path: how long each status and progress notification took,
    // most of it waiting for the message thread.
    std::vector<double> notificationUs;
};

/** Flashes a random image of `imageSize` bytes at 0x80000. */
Result flash (Path path, const SimulatedDevice::Settings& settings, size_t imageSize);

/** The window path's flash, then `whileShown` (told whether the update
    succeeded) with the window still showing, its engine running and the
    device still plugged in.
*/
Result flashInWindowThen (const SimulatedDevice::Settings& settings, size_t imageSize, const std::function<void (bool)>& whileShown);

/** `content` in a window on the desktop, as the application shows its panel. */
std::unique_ptr<juce::DocumentWindow> showInWindow (juce::Component* content);

/** Flashes `units` simulated devices at once, each a random image of
    `imageSize` bytes at 0x80000 through an engine of its own (the console
    path, as tonflasher-cli flash --all drives them). Each result's seconds
    run from the common start to that unit's end.
*/
std::vector<Result> flashTogether (int units, const SimulatedDevice::Settings& settings, size_t imageSize);

/** False when the window path cannot run here (no display), with the reason. */
bool windowPathAvailable (juce::String& reason);

/** The shortest the transfer can take with what the device actually did:
    every message's wire time and the device's measured time from a
    message's end to its reply's (its latency, erase time and the reply's
    wire time, overshoot included). The host is charged for the rest.
*/
double boundSeconds (const SimulatedDevice::Settings& settings, const std::vector<SimulatedDevice::Received>& record);

/** Per data message: the device's own time, and the time from its reply to
    the end of the next message on the wire (the host's share plus that wire time).
*/
struct PerMessage
{
    std::vector<double> deviceUs, replyToNextEndUs, hostUs;
    std::vector<double> deliveryUs, workerUs; // the host's share: the input's hand-off, then the worker's
};

PerMessage perMessage (const SimulatedDevice::Settings& settings, const Result& run);

double percentile (std::vector<double> values, double p);
double mean (const std::vector<double>& values);
}
