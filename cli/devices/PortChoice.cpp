/*
 * Turns the user's port names, or their absence, into positions in freshly read lists of MIDI
 * inputs and outputs. Each side is settled on its own, the input first: an empty name takes the
 * first target candidate, any other is matched against the list. Failures come back as an outcome
 * with message lines for the caller to print.
 */
#include "cli/devices/PortChoice.h"
#include "rules/TargetPatterns.h"

PortChoice::Outcome PortChoice::findPort (const juce::String& spec, const juce::Array<juce::MidiDeviceInfo>& devices,
                                          int& index, juce::StringArray& matches)
{
    // Up to eight digits always fit an int and are taken as a position, even if a port bears that
    // number as its name. Longer digit strings are matched as text. An empty spec would also pass
    // this test and mean position 0, so choose() handles it beforehand.
    if (spec.containsOnly ("0123456789") && spec.length() < 9)
    {
        index = spec.getIntValue();
        return index < devices.size() ? Outcome::chosen : Outcome::noSuchPort;
    }

    juce::Array<int> whole, part;

    for (int i = 0; i < devices.size(); ++i)
    {
        // An identifier match wins at once, over any names already collected from earlier ports.
        if (devices[i].identifier == spec)
        {
            index = i;
            return Outcome::chosen;
        }

        if (devices[i].name == spec)
            whole.add (i);
        else if (devices[i].name.containsIgnoreCase (spec))
            part.add (i);
    }

    // A whole name before a part of one; either must fit one port alone.
    const auto& found = whole.isEmpty() ? part : whole;

    // With ports "Synth" and "Synth 2", the spec "Synth" is one whole name and is chosen. The spec
    // "synth" is no whole name, since that comparison heeds case, but is part of both, so it is
    // ambiguous. Two ports with the same whole name are ambiguous too.
    if (found.size() == 1)
    {
        index = found.getFirst();
        return Outcome::chosen;
    }

    for (auto i : found)
        matches.add (describe (i, devices[i]));

    return found.isEmpty() ? Outcome::noSuchPort : Outcome::ambiguous;
}

juce::String PortChoice::describe (int index, const juce::MidiDeviceInfo& device)
{
    return juce::String (index) + "  " + device.name + "  [" + device.identifier + "]";
}

PortChoice::Outcome PortChoice::choose (const juce::String& inputSpec, const juce::String& outputSpec,
                                        PortChoice& c, juce::StringArray& problem)
{
    // The lists are stored with the choice because every position refers to them; a later listing
    // may number the ports differently.
    c.inputs = MidiPorts::getInputDevices();
    c.outputs = MidiPorts::getOutputDevices();
    c.inputCandidates = TargetPatterns::candidates (MidiPorts::recognitionTexts (c.inputs));
    c.outputCandidates = TargetPatterns::candidates (MidiPorts::recognitionTexts (c.outputs));

    auto pick = [&problem] (const juce::String& spec, const juce::Array<juce::MidiDeviceInfo>& devices,
                            const juce::Array<int>& candidates, const char* kind, int& chosen, bool& discovered) {
        discovered = spec.isEmpty();

        // Discovery never fails here: with three ports and no candidate the position is 3 and the
        // outcome is still chosen. Callers must compare the position with the list's size before
        // using it.
        if (discovered)
        {
            // The first candidate in list order; none leaves the position at the list's end.
            chosen = candidates.isEmpty() ? devices.size() : candidates.getFirst();
            return Outcome::chosen;
        }

        juce::StringArray matches;
        const auto found = findPort (spec, devices, chosen, matches);

        if (found == Outcome::noSuchPort)
        {
            problem = { "no MIDI " + juce::String (kind) + " \"" + spec + "\" (see: tonflasher-cli list)" };
            return Outcome::noSuchPort;
        }

        if (found == Outcome::ambiguous)
        {
            problem = { "several MIDI " + juce::String (kind) + "s fit \"" + spec + "\":" };

            for (auto& m : matches)
                problem.add ("  " + m);

            problem.add ("name one by its number or its whole name");
            return Outcome::ambiguous;
        }

        return Outcome::chosen;
    };

    // A failed input ends the choice, so the output fields are not set by this call and `problem`
    // speaks of one side only.
    const auto in = pick (inputSpec, c.inputs, c.inputCandidates, "input", c.input, c.inputDiscovered);

    if (in != Outcome::chosen)
        return in;

    return pick (outputSpec, c.outputs, c.outputCandidates, "output", c.output, c.outputDiscovered);
}

bool PortChoice::discoveryHadSeveral() const
{
    // A side the user named doesn't count, however many candidates it has: with the input named
    // and two output candidates, only the output makes this true.
    return (inputDiscovered && inputCandidates.size() > 1) || (outputDiscovered && outputCandidates.size() > 1);
}

juce::StringArray PortChoice::describeCandidates() const
{
    juce::StringArray lines;

    auto add = [&lines] (const char* heading, const juce::Array<int>& candidates, const juce::Array<juce::MidiDeviceInfo>& devices) {
        lines.add (juce::String (heading) + ":");

        for (auto i : candidates)
            lines.add ("  " + describe (i, devices[i]));
    };

    // Both sides are listed, even one that was named; a side without candidates shows just its
    // heading.
    add ("inputs", inputCandidates, inputs);
    add ("outputs", outputCandidates, outputs);
    lines.add ("choose one with --in and --out: a number from 'tonflasher-cli list', or a part of its name");
    return lines;
}
