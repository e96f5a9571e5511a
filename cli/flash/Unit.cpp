/*
 * Numbers the unit's reporter and describes its chosen ports as text, passing the result through
 * PrintableText::of because it is made from names and identifiers that come from outside.
 */
#include "cli/flash/Unit.h"
#include "cli/flash/Comeback.h"
#include "rules/PrintableText.h"

Unit::Unit (int unitNumber, ConsoleFlasher::Style style, MidiTrace* trace)
    : number (unitNumber)
    , console (style, trace)
{
    console.unit = number;
}

Unit::~Unit() = default;

juce::String Unit::portsText() const
{
    const auto& c = ports;

    // Covers empty lists and a choice not made yet; the references below need both indexes in
    // range.
    if (c.input >= c.inputs.size() || c.output >= c.outputs.size())
        return "(no port)";

    const auto& in = c.inputs.getReference (c.input);
    const auto& out = c.outputs.getReference (c.output);

    // A port's name is the device's to choose.
    if (in.name == out.name)
        return PrintableText::of (in.name + " [" + in.identifier + (out.identifier != in.identifier ? ", " + out.identifier : juce::String()) + "]");

    // Names "A" and "B" with identifiers "a" and "b" give "in A [a], out B [b]".
    return PrintableText::of ("in " + in.name + " [" + in.identifier + "], out " + out.name + " [" + out.identifier + "]");
}
