#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <functional>

/** How a simulated device is attached to the host: the virtual MIDI ports of
    this process (VirtualPortLink) or a raw MIDI byte stream (StreamLink).
    A link hands what the host sends to the device's receiver, and what the
    device sends to the host.
*/
class DeviceLink
{
public:
    using Receiver = std::function<void (const juce::MidiMessage&)>;

    virtual ~DeviceLink() = default;

    /** Starts handing the host's messages to `receiver`, on a thread of the
        link's (the host's sending thread, or the stream's reading thread).
        Called once, before anything else.
    */
    virtual void connect (Receiver receiver) = 0;

    /** Hands one message to the host; dropped while unplugged. Thread-safe. */
    virtual void sendToHost (const juce::MidiMessage& message) = 0;

    /** Attaches the device, as if its cable were plugged in. */
    virtual void plugIn() = 0;

    /** Detaches it: once this returns, the receiver is not running and will
        not be called until the next plugIn().
    */
    virtual void unplug() = 0;

    virtual bool isPluggedIn() const = 0;
};
