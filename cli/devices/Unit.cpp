/*
 * Numbers the unit's reporter and describes the unit's chosen ports as text.
 */
#include "cli/devices/Unit.h"

Unit::Unit (int unitNumber, ConsoleReporter::Style style, MidiTrace* trace)
    : number (unitNumber)
    , console (style, trace)
{
    console.unit = number;
}

Unit::~Unit() = default;

juce::String Unit::portsText() const
{
    const auto& c = ports;

    // The indexes may point past lists that are empty or hold no choice, so both are checked
    // before either is used.
    if (c.input >= c.inputs.size() || c.output >= c.outputs.size())
        return "(no port)";

    const auto& in = c.inputs.getReference (c.input);
    const auto& out = c.outputs.getReference (c.output);

    // One name with identifiers "a" and "b" gives "NAME [a, b]"; with "a" for both, "NAME [a]".
    if (in.name == out.name)
        return in.name + " [" + in.identifier + (out.identifier != in.identifier ? ", " + out.identifier : juce::String()) + "]";

    return "in " + in.name + " [" + in.identifier + "], out " + out.name + " [" + out.identifier + "]";
}
