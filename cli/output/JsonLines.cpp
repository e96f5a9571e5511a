#include "cli/output/JsonLines.h"

#include <iostream>
#include <mutex>

juce::var JsonLines::object (std::initializer_list<std::pair<const char*, juce::var>> properties)
{
    auto* o = new juce::DynamicObject();

    for (auto& p : properties)
        o->setProperty (p.first, p.second);

    return juce::var (o);
}

void JsonLines::print (const juce::var& value)
{
    write (juce::JSON::toString (value, true).toStdString() + "\n");
}

void JsonLines::write (const std::string& text)
{
    static std::mutex outputLock; // standard output: one writer at a time
    const std::lock_guard<std::mutex> sl (outputLock);
    std::cout << text << std::flush;
}
