/*
 * Builds prefixed messages and sends each to standard error through Terminal; an empty list prints
 * nothing.
 */
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"

void printError (const juce::String& text)
{
    Terminal::printLine ("tonflasher-cli: " + text, Terminal::Stream::error);
}

void printError (const juce::StringArray& lines)
{
    for (auto& line : lines)
        printError (line);
}

juce::String unitPrefix (int unit)
{
    return unit > 0 ? "unit " + juce::String (unit) + ": " : juce::String();
}
