#pragma once

#include <functional>

/** The message loop for console front ends (the command-line tool, the
    benchmark), which need it running so the engine's clocks tick.
    JUCE's runDispatchLoopUntil polls every millisecond when idle; this sleeps
    until a message arrives, as the application's own loop does.
*/
namespace MessageLoop
{
/** Runs the message loop on the message thread until `done` is true. `done`
    is looked at after every message: the engine's 100 ms clock is one, so
    it is looked at least that often; wake() makes it look at once.
*/
void runUntil (const std::function<bool()>& done);

/** From any thread: makes runUntil look at its condition again now. */
void wake();
}
