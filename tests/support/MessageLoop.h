#pragma once

#include <juce_events/juce_events.h>

/** Runs the message loop on the calling (message) thread until `done` holds or
    timeoutMs has passed. Returns whether `done` held.
*/
template <typename Predicate>
bool pumpUntil (Predicate&& done, int timeoutMs = 10000)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::MessageManager::getInstance()->runDispatchLoopUntil (2);
    }

    return true;
}

/** Runs the message loop for this long. */
inline void pumpFor (int milliseconds)
{
    juce::MessageManager::getInstance()->runDispatchLoopUntil (milliseconds);
}
