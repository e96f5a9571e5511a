#include "cli/output/MidiTrace.h"
#include "cli/output/JsonLines.h"

#include <iostream>

MidiTrace::MidiTrace (bool asJson)
    : json (asJson)
    , startMs (juce::Time::getMillisecondCounterHiRes())
{
}

juce::String MidiTrace::hexOf (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase();
}

void MidiTrace::message (bool sent, const juce::MidiMessage& message, int unit)
{
    const auto ms = juce::Time::getMillisecondCounterHiRes() - startMs;
    const auto hex = hexOf (message);
    const std::lock_guard<std::mutex> sl (lock);

    if (json)
    {
        auto object = JsonLines::object ({ { "event", "midi" },
                                           { "ms", juce::String (ms, 3).getDoubleValue() },
                                           { "direction", sent ? "sent" : "received" },
                                           { "bytes", hex } });

        if (unit > 0)
            object.getDynamicObject()->setProperty ("unit", unit);

        std::cerr << juce::JSON::toString (object, true).toStdString() << std::endl;
    }
    else
    {
        std::cerr << (unit > 0 ? "unit " + std::to_string (unit) + ": " : std::string())
                  << juce::String::formatted ("%10.3f ms  %-8s  ", ms, sent ? "sent" : "received").toStdString()
                  << hex.toStdString() << std::endl;
    }
}
