#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** How the target device is recognised among the MIDI ports: its identifier
    contains one of seven texts, tested in order, case-sensitively. The window's
    discovery and the command-line tool both use this.
*/
namespace TargetPatterns
{
    /** The seven texts, in the order they are tested. */
    const juce::StringArray& all();

    /** The first pattern the identifier contains, or an empty string. */
    juce::String matchIn (const juce::String& identifier);

    bool isCandidate (const juce::String& identifier);

    /** Position of the first candidate in the list, or the list's size when none. */
    int firstCandidate (const juce::Array<juce::MidiDeviceInfo>& devices);
}
