#pragma once

#include "cli/devices/DeviceSearch.h"

/** A unit that fell silent or went away waits for its device to answer again
    (--retry), on a thread of its own, while the other units go on: it looks
    every 250 ms, up to its time, then wakes the command's message loop. Made
    and read on the command's thread (FlashRun holds it); destroyed before the
    unit.
*/
class Comeback : private juce::Thread
{
public:
    /** Starts looking for the unit's device, for up to `seconds`. */
    Comeback (Unit& unit, DeviceSearch& search, double seconds);

    /** Stops looking and waits for the thread (a handshake takes at most 300 ms). */
    ~Comeback() override;

    /** True once it has stopped looking: found, out of time, or cancelled. */
    bool hasEnded() const { return ! isThreadRunning(); }

    /** Once it has ended: whether the device answered (the unit's ports are set then). */
    bool found() const { return answered; }

    /** Stops looking soon (Ctrl-C); hasEnded tells when it has. */
    void cancel() { signalThreadShouldExit(); }

private:
    void run() override;

    Unit& unit;
    DeviceSearch& search;
    const double seconds;
    std::atomic<bool> answered { false };

    JUCE_DECLARE_NON_COPYABLE (Comeback)
};
