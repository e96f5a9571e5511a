#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

/** How the target device is recognised among the MIDI ports: the port's
    recognition text (MidiPorts::recognitionTexts: the identifier, or on Linux
    the USB ids of its card and its name) contains one of seven texts, tested
    in order, case-sensitively. The window's discovery and the command line
    both use this.
*/
namespace TargetPatterns
{
/** The seven texts, in the order they are tested. */
const juce::StringArray& all();

/** The first pattern the text contains, or an empty string. */
juce::String matchIn (const juce::String& text);

bool isCandidate (const juce::String& text);

/** Positions of the candidates among these recognition texts, in list order. */
juce::Array<int> candidates (const juce::StringArray& recognitionTexts);

/** Position of the first candidate in the list, or the list's size when none. */
int firstCandidate (const juce::StringArray& recognitionTexts);

/** The same for a list of ports, recognised as MidiPorts::recognitionTexts says. */
int firstCandidate (const juce::Array<juce::MidiDeviceInfo>& devices);
}
