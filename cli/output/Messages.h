#pragma once

#include <juce_core/juce_core.h>

/** Says on standard error, as "tonflasher-cli: TEXT", what went wrong or what
    the command does; each line without control characters.
*/
void printError (const juce::String& text);
