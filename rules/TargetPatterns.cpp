#include "rules/TargetPatterns.h"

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

juce::String TargetPatterns::matchIn (const juce::String& identifier)
{
    for (auto& pattern : all())
        if (identifier.contains (pattern))
            return pattern;

    return {};
}

bool TargetPatterns::isCandidate (const juce::String& identifier)
{
    return matchIn (identifier).isNotEmpty();
}

int TargetPatterns::firstCandidate (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    int index = 0;

    for (auto& device : devices)
    {
        if (isCandidate (device.identifier))
            break;

        ++index;
    }

    return index;
}
