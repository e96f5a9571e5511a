#pragma once

#include <juce_core/juce_core.h>

/** Says on standard error, as "tonflasher-cli: TEXT", what went wrong or what
    the command does: one message, one line, whatever the text holds (a path or
    a name with a line break in it shows it as "?": it cannot forge a line).
*/
void printError (const juce::String& text);

/** Each line as a message of its own: a message of several lines, such as a
    list of ports to choose from.
*/
void printError (const juce::StringArray& lines);

/** "unit N: " before the lines of unit N of flash --all; nothing for the one
    device of a plain flash (0).
*/
juce::String unitPrefix (int unit);
