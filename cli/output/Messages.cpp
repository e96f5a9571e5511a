#include "cli/output/Messages.h"
#include "rules/PrintableText.h"

#include <iostream>

void printError (const juce::String& text)
{
    // A message may quote a path or a name from outside: each of its lines is
    // shown without control characters, so none can forge a line or reach
    // the terminal as an escape.
    juce::StringArray lines;

    for (auto& line : juce::StringArray::fromLines (text))
        lines.add (PrintableText::of (line));

    std::cerr << "tonflasher-cli: " << lines.joinIntoString ("\n").toStdString() << std::endl;
}
