#include "cli/output/Messages.h"

#include <iostream>

void printError (const juce::String& text)
{
    std::cerr << "tonflasher-cli: " << text.toStdString() << std::endl;
}
