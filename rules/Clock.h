#pragma once

#include <juce_core/juce_core.h>

/** The one clock intervals are measured on: milliseconds from an arbitrary
    start, never going back (juce::Time's high-resolution counter).
*/
namespace Clock
{
inline double nowMs()
{
    return juce::Time::getMillisecondCounterHiRes();
}
} // namespace Clock
