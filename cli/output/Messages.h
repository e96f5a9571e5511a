#pragma once

#include <juce_core/juce_core.h>

/** Says what went wrong on standard error, as "tonflasher-cli: TEXT". */
void printError (const juce::String& text);
