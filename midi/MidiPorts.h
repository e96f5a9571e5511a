#pragma once

#include <juce_audio_devices/juce_audio_devices.h>

#include <memory>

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

/** The MIDI devices the tool can use: the platform's own ports first, then the
    virtual ports registered in this process (VirtualMidiPorts.h), in a stable
    order. Everything that lists or opens MIDI ports goes through here.
*/
namespace MidiPorts
{
    juce::Array<juce::MidiDeviceInfo> getInputDevices();
    juce::Array<juce::MidiDeviceInfo> getOutputDevices();

    /** Opens the input with this identifier; null for an empty identifier or a
        device that cannot be opened. The input is not started yet.
    */
    std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback* callback);

    /** Opens the output with this identifier; null when it cannot be opened. */
    std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier);

    /** Keeps the platform's MIDI library from printing its own diagnostics
        (ALSA writes to stderr at each enumeration on a machine with no
        sequencer). Affects nothing but those messages.
    */
    void silencePlatformDiagnostics();
}
