#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

// The two port interfaces every kind of MIDI port offers (MidiPorts.h lists and
// opens them; VirtualMidiPorts.h and the platform's ports implement them).

/** One open MIDI input, from the platform or a virtual port of this process.
    While started, it hands every complete incoming message to the callback it
    was opened with, on a thread of its own.
*/
class MidiInputPort
{
public:
    virtual ~MidiInputPort() = default;

    virtual void start() = 0;

    /** After stop() returns no callback is running and none will be made
        (unless stop() is called from within a callback, which then finishes).
        Platform inputs get this from a lock of their own around each delivery:
        JUCE's stop() alone only clears a flag on Linux.
    */
    virtual void stop() = 0;

    virtual juce::String getIdentifier() const = 0;
};

/** One open MIDI output, from the platform or a virtual port of this process. */
class MidiOutputPort
{
public:
    virtual ~MidiOutputPort() = default;

    /** Sends one complete message at once; returns when the port has taken it.
        A message sent to a port whose device has gone is dropped.
    */
    virtual void sendMessageNow (const juce::MidiMessage& message) = 0;

    virtual juce::String getIdentifier() const = 0;
};
