#pragma once

#include "midi/MidiPorts.h"
#include "midi/QEL_MIDI_IO.h"

/** List positions of MIDI ports, found by identifier: the platform's ports come
    first, so a virtual port's index depends on the machine.
*/
inline int inputIndexOf (const juce::String& identifier)
{
    const auto devices = MidiPorts::getInputDevices();

    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].identifier == identifier)
            return i;

    return -1;
}

inline int outputIndexOf (const juce::String& identifier)
{
    const auto devices = MidiPorts::getOutputDevices();

    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].identifier == identifier)
            return i;

    return -1;
}

/** Opens the port pair on the ports with these identifiers. */
inline void openPorts (QEL_MIDI_IO& pair, const juce::String& inputId, const juce::String& outputId)
{
    pair.openOutputDevice (outputIndexOf (outputId));
    pair.openInputDevice (inputIndexOf (inputId));
}
