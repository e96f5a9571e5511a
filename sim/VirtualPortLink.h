#pragma once

#include "midi/VirtualMidiPorts.h"
#include "sim/DeviceLink.h"

#include <mutex>

/** A simulated device on this process's virtual MIDI ports: one input and one
    output in the host's device lists, under the names and identifiers given.
    Plugging in registers them; unplugging removes them from the lists.
    The host's messages reach the device on the host's sending thread.
*/
class VirtualPortLink final : public DeviceLink
{
public:
    VirtualPortLink (juce::MidiDeviceInfo inputInfo, juce::MidiDeviceInfo outputInfo);
    ~VirtualPortLink() override;

    void connect (Receiver receiver) override;
    void sendToHost (const juce::MidiMessage& message) override;
    void plugIn() override;
    void unplug() override;
    bool isPluggedIn() const override;

private:
    const juce::MidiDeviceInfo inputInfo, outputInfo;
    Receiver receiver;

    mutable std::mutex portLock; // guards the two ports: plugging in and out against sending
    std::unique_ptr<VirtualMidiInputSource> toHost;
    std::unique_ptr<VirtualMidiOutputSink> fromHost;
};
