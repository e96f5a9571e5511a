#include "cli/devices/Simulators.h"
#include "midi/VirtualMidiPorts.h"
#include "rules/WriteThrough.h"

Simulators::Simulators (const SimulationOptions& o)
{
    if (! o.simulate)
        return;

    for (int k = 0; k < o.devices; ++k)
    {
        devices.push_back (std::make_unique<SimulatedDevice> (o.settings.numbered (k)));

        // --sim-faults-on N: only the N-th device misbehaves.
        if (o.faultsOn == 0 || o.faultsOn == k + 1)
            devices.back()->setFaults (o.faults);

        // --sim-busy: listed, but held by "another program" for this run.
        if (o.busy)
            for (auto& identifier : { devices.back()->getSettings().inputIdentifier, devices.back()->getSettings().outputIdentifier })
                VirtualMidiPorts::setHeldElsewhere (identifier, true);
    }
}

const SimulatedDevice* Simulators::behind (const PortChoice& choice) const
{
    for (auto& d : devices)
        if (choice.output < choice.outputs.size() && choice.outputs[choice.output].identifier == d->getSettings().outputIdentifier)
            return d.get();

    return nullptr;
}

bool dumpFlash (const SimulatedDevice& device, const juce::File& file)
{
    device.waitUntilIdle (5000);

    // The block the last accepted header announced, from its start on.
    juce::uint32 start = 0;
    bool announced = false;

    for (auto& r : device.getReceived())
    {
        if (r.kind == SimulatedDevice::Kind::blockHeader && r.replyCode == 0x05)
        {
            start = r.address;
            announced = true;
        }
    }

    const auto words = announced ? device.readFlash (start, device.writtenRunFrom (start)) : juce::MemoryBlock();

    // Through the path, as a shell's ">" does: never a file of its own in place of a link or a device.
    return WriteThrough::write (file, std::string (static_cast<const char*> (words.getData()), words.getSize())) == 0;
}
