/*
 * Turns each MIDI message into one line of hexadecimal bytes with its time and direction, as JSON
 * or as text, and hands it to Terminal for standard error.
 */
#include "cli/output/MidiTrace.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "rules/Clock.h"

MidiTrace::MidiTrace (bool asJson)
    : json (asJson)
    , startMs (Clock::nowMs())
{
}

juce::String MidiTrace::hexOf (const juce::MidiMessage& message)
{
    return juce::String::toHexString (message.getRawData(), message.getRawDataSize()).toUpperCase();
}

void MidiTrace::message (bool sent, const juce::MidiMessage& message, int unit)
{
    // Taken before the lock, so a wait for another thread's line is not counted; lines can
    // therefore appear slightly out of time order.
    const auto ms = Clock::nowMs() - startMs;
    const auto hex = hexOf (message);
    const std::lock_guard<std::mutex> sl (lock);

    if (json)
    {
        // The time is rounded to three decimals by way of text, yet stays a number: 12.34567
        // becomes 12.346.
        auto object = JsonLines::object ({ { "event", "midi" },
                                           { "ms", juce::String (ms, 3).getDoubleValue() },
                                           { "direction", sent ? "sent" : "received" },
                                           { "bytes", hex } });

        if (unit > 0)
            object.getDynamicObject()->setProperty ("unit", unit);

        Terminal::write (JsonLines::toText (object) + "\n", Terminal::Stream::error);
    }
    else
    {
        Terminal::printLine ((unit > 0 ? "unit " + juce::String (unit) + ": " : juce::String()) + juce::String::formatted ("%10.3f ms  %-8s  ", ms, sent ? "sent" : "received") + hex,
                             Terminal::Stream::error);
    }
}
