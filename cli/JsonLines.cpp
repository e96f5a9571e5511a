/*
 * Builds JSON objects from name-value pairs and prints values, one per line.
 */
#include "cli/JsonLines.h"

#include <iostream>

juce::var JsonLines::object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

void JsonLines::print (const juce::var& value)
{
    // The flush lets a program reading a pipe see each line immediately.
    std::cout << juce::JSON::toString (value, true).toStdString() << std::endl;
}
