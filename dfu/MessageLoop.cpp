/*
 * Tests a condition between dispatches of JUCE messages, so callbacks still run while the caller
 * waits.
 */
#include "dfu/MessageLoop.h"

#include <juce_events/juce_events.h>

#if JUCE_LINUX || JUCE_WINDOWS
namespace juce
{
// The platform's blocking dispatch behind JUCE's own runDispatchLoop.
bool dispatchNextMessageOnSystemQueue (bool returnIfNoPendingMessages);
}
#endif

void MessageLoop::runUntil (const std::function<bool()>& done)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());

    while (! done())
    {
#if JUCE_LINUX || JUCE_WINDOWS
        // Sleeps on an empty queue: a condition changed without a message goes unnoticed until one
        // arrives.
        juce::dispatchNextMessageOnSystemQueue (false);
#else
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
#endif
    }
}

void MessageLoop::wake()
{
    // The empty callback only has to arrive, which ends a blocking dispatch.
    juce::MessageManager::callAsync ([] {});
}
