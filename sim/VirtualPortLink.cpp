/*
 * Keeps the two ports of a simulated device as a pair, registered and removed under one lock, and
 * posts the device's messages to the host while the pair exists. connect() has to come before
 * plugIn(), whose sink hands the host's messages to that receiver.
 */
#include "sim/VirtualPortLink.h"

VirtualPortLink::VirtualPortLink (juce::MidiDeviceInfo in, juce::MidiDeviceInfo out)
    : inputInfo (std::move (in))
    , outputInfo (std::move (out))
{
}

VirtualPortLink::~VirtualPortLink()
{
    unplug();
}

void VirtualPortLink::connect (Receiver r)
{
    jassert (receiver == nullptr);
    receiver = std::move (r);
}

void VirtualPortLink::plugIn()
{
    jassert (receiver != nullptr);
    const std::lock_guard<std::mutex> pl (portLock);

    // toHost stands for both ports, so a second call keeps the registered pair.
    if (toHost != nullptr)
        return;

    toHost = std::make_unique<VirtualMidiInputSource> (inputInfo);
    fromHost = std::make_unique<VirtualMidiOutputSink> (outputInfo, [this] (const juce::MidiMessage& m) { receiver (m); });
}

void VirtualPortLink::unplug()
{
    // The sink's destructor waits for a send in progress.
    const std::lock_guard<std::mutex> pl (portLock);
    fromHost.reset();
    toHost.reset();
}

bool VirtualPortLink::isPluggedIn() const
{
    const std::lock_guard<std::mutex> pl (portLock);
    return toHost != nullptr;
}

void VirtualPortLink::sendToHost (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> pl (portLock);

    if (toHost != nullptr)
        toHost->post (message);
}
