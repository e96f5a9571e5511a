#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The face every control draws with: "SimSun", which carries the Chinese
    descriptions of firmware files. Where SimSun is not installed (Linux), a
    Song-style face with Latin and Chinese glyphs that JUCE can load stands in.
*/
namespace DefaultTypeface
{
juce::String choose (const juce::StringArray& availableFaces);

/** Sets the chosen face as the look-and-feel's default sans-serif face. */
void install();
}
