#pragma once

#include "midi/MidiPort.h"

#include <functional>

/** Virtual MIDI ports: devices that code in this process adds to the device
    lists of MidiPorts, behaving like platform ports. The simulated device and
    the raw byte-stream ports are built on them.

    A port is listed from construction until destruction. Destroying it is
    unplugging it: it leaves the lists, open inputs on it stop delivering, and
    messages sent to it are dropped.
*/

/** An input in the device lists. What the owner posts reaches every started
    input opened on it, each on that input's own delivery thread (never the
    poster's thread, never the message thread), in the order posted.
*/
class VirtualMidiInputSource
{
public:
    explicit VirtualMidiInputSource (const juce::MidiDeviceInfo& info);
    ~VirtualMidiInputSource();

    void post (const juce::MidiMessage& message);

    /** Takes the input out of the device lists, as an unplugged device leaves
        them; what is posted still reaches inputs that are open on it.
    */
    void withdraw();

    struct Core;

private:
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiInputSource)
};

/** An output in the device lists. Every message sent to it is handed to the
    receiver on the sender's thread, so a send returns only once the receiver
    has taken the message (as a driver does).
*/
class VirtualMidiOutputSink
{
public:
    using Receiver = std::function<void (const juce::MidiMessage&)>;

    VirtualMidiOutputSink (const juce::MidiDeviceInfo& info, Receiver receiver);

    /** Waits for a send in progress, then unregisters. */
    ~VirtualMidiOutputSink();

    /** Takes the output out of the device lists; sends still reach the receiver. */
    void withdraw();

    struct Core;

private:
    std::shared_ptr<Core> core;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (VirtualMidiOutputSink)
};

/** The registry behind MidiPorts; code outside midi/ uses MidiPorts instead. */
namespace VirtualMidiPorts
{
juce::Array<juce::MidiDeviceInfo> getInputDevices();
juce::Array<juce::MidiDeviceInfo> getOutputDevices();
std::unique_ptr<MidiInputPort> openInput (const juce::String& identifier, juce::MidiInputCallback& callback);
std::unique_ptr<MidiOutputPort> openOutput (const juce::String& identifier);

/** While `held`, opening the port with this identifier fails and it stays
    listed, as a device does while another program holds it. The simulator's
    --sim-busy; ports that are already open are not affected.
*/
void setHeldElsewhere (const juce::String& identifier, bool held);
}
