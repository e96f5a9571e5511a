/*
 * Decides which MIDI ports may be the target by searching their recognition texts for known
 * substrings. Each test ends in matchIn, which walks the list from all(); the overload for ports
 * first turns the devices into texts.
 */
#include "rules/TargetPatterns.h"
#include "midi/MidiPorts.h"

const juce::StringArray& TargetPatterns::all()
{
    // USB vendor and product ids as the Windows interface path writes them, then port-name words.
    static const juce::StringArray patterns { "vid_0483&pid_4454",
                                              "vid_1fc9&pid_4454",
                                              "vid_1fc9&pid_5250",
                                              "DFU-MIDI",
                                              "MIDI DFU",
                                              "MIDI",
                                              "DFU" };
    return patterns;
}

juce::String TargetPatterns::matchIn (const juce::String& text)
{
    // The order decides only which pattern is reported: "X MIDI DFU" gives "MIDI DFU" because that
    // stands before "MIDI", which the text contains too.
    for (auto& pattern : all())
        if (text.contains (pattern))
            return pattern;

    return {};
}

bool TargetPatterns::isCandidate (const juce::String& text)
{
    return matchIn (text).isNotEmpty();
}

juce::Array<int> TargetPatterns::candidates (const juce::StringArray& recognitionTexts)
{
    juce::Array<int> positions;

    for (int i = 0; i < recognitionTexts.size(); ++i)
        if (isCandidate (recognitionTexts[i]))
            positions.add (i);

    return positions;
}

int TargetPatterns::firstCandidate (const juce::StringArray& recognitionTexts)
{
    const auto found = candidates (recognitionTexts);
    // getFirst on an empty array would give 0, a real position, so the empty case is told apart
    // first.
    return found.isEmpty() ? recognitionTexts.size() : found.getFirst();
}

int TargetPatterns::firstCandidate (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    return firstCandidate (MidiPorts::recognitionTexts (devices));
}
