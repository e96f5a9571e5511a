#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** How often a window left alone wakes up. The panel's window, before and
    after an update, against a bare window with the same widgets and no
    progress bar: each in a process of its own (this program in one of its
    window modes), all shown at once on one display, and counted from
    outside over the same seconds. They paint at the display's refresh rate,
    or at 60 Hz where the display reports none (Xvfb). Linux only.
*/
namespace IdleWindows
{
struct Figure
{
    juce::String kind;              // "bare", "panel" or "panel-after-update"
    double refreshHz = 0.0;         // the rate the window paints at, as JUCE read it
    double wakeUpsPerSecond = -1.0; // the process's threads' voluntary context switches
    double cpuShare = -1.0;         // percent of a core
};

/** `rounds` times: shows the three windows afresh, waits until each says
    it is idle, lets them settle, then counts for `seconds`. Each figure is
    the median of the rounds'. Empty, with the reason in `problem`, when it
    cannot be measured here.
*/
std::vector<Figure> measure (double seconds, int rounds, juce::String& problem);

/** The window mode (tonflasher-bench --idle-window KIND): shows the window
    of `kind`, says "idle HZ" on standard output once it is idle, and runs the
    application's own message loop until it is ended. Returns the exit status
    when the window could not be made idle.
*/
int show (const juce::String& kind);
}
