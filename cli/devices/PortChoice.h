#pragma once

#include "midi/MidiPorts.h"

/** Which MIDI ports a command uses. A port named with --in or --out is found
    by its number in `list`, its name or identifier, or a part of its name (in
    any case) that no other port has. A port not named is discovery's pick, as
    in the window: the first target candidate of its list.
*/
struct PortChoice
{
    enum class Outcome
    {
        chosen,
        noSuchPort, // a named port is not listed
        ambiguous   // a name fits several ports
    };

    /** Lists the ports afresh and chooses. On a failure `problem` says why, a line for each message. */
    static Outcome choose (const juce::String& inputSpec, const juce::String& outputSpec, PortChoice& choice, juce::StringArray& problem);

    /** Finds the port `spec` names: chosen, with its position in `index`;
        noSuchPort; or ambiguous, with the ports that fit in `matches`.
    */
    static Outcome findPort (const juce::String& spec, const juce::Array<juce::MidiDeviceInfo>& devices,
                             int& index, juce::StringArray& matches);

    /** "N  NAME  [IDENTIFIER]", as `list` shows a port. */
    static juce::String describe (int index, const juce::MidiDeviceInfo& device);

    /** True when discovery had more than one candidate to choose from on a side it chose. */
    bool discoveryHadSeveral() const;

    /** The candidates, each a line of its own, and how to choose one of them. */
    juce::StringArray describeCandidates() const;

    juce::Array<juce::MidiDeviceInfo> inputs, outputs;  // the lists the positions refer to
    juce::Array<int> inputCandidates, outputCandidates; // positions of the target candidates
    int input = -1, output = -1;                        // the chosen positions; a list's size: none
    bool inputDiscovered = false, outputDiscovered = false;
};
