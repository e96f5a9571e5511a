#include "cli/flash/Comeback.h"
#include "dfu/MessageLoop.h"

Comeback::Comeback (Unit& u, UnitSearch& s, double limitSeconds)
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
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;

    while (! threadShouldExit())
    {
        if (search.findAgain (unit))
        {
            answered = true;
            break;
        }

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            break;

        wait (250);
    }

    MessageLoop::wake();
}
