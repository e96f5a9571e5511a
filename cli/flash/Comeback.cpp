/*
 * Looks for one unit's device from a thread of its own until it answers, the time is up or the
 * thread is told to exit, then wakes the message loop.
 */
#include "cli/flash/Comeback.h"
#include "dfu/MessageLoop.h"
#include "rules/Clock.h"

Comeback::Comeback (Unit& u, DeviceSearch& s, double limitSeconds)
    : juce::Thread ("Comeback")
    , unit (u)
    , search (s)
    , seconds (limitSeconds)
{
    startThread();
}

Comeback::~Comeback()
{
    stopThread (-1);
}

void Comeback::run()
{
    const auto deadline = Clock::nowMs() + seconds * 1000.0;

    while (! threadShouldExit())
    {
        if (search.findAgain (unit))
        {
            answered = true;
            break;
        }

        // Checked after a look, so even a limit of 0 seconds gives the device one chance.
        if (Clock::nowMs() >= deadline)
            break;

        wait (MIDI_DFU::presenceCheckMs);
    }

    MessageLoop::wake();
}
