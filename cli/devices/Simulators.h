#pragma once

#include "cli/devices/PortChoice.h"
#include "cli/options/CliOptions.h"
#include "sim/SimulatedDevice.h"

/** The simulated devices of --simulate, attached for one command's run:
    --sim-devices of them, the faults on all or on --sim-faults-on's one, and
    their ports held elsewhere with --sim-busy.
*/
class Simulators
{
public:
    /** Attaches what the options ask for; nothing without --simulate. */
    explicit Simulators (const SimulationOptions& options);

    /** The simulated device whose input the chosen output writes to, or none. */
    const SimulatedDevice* behind (const PortChoice& choice) const;

private:
    std::vector<std::unique_ptr<SimulatedDevice>> devices;

    JUCE_DECLARE_NON_COPYABLE (Simulators)
};

/** --dump-flash: what the device's flash holds of the last block announced,
    from its start on, as little-endian words. False when the file cannot be
    written.
*/
bool dumpFlash (const SimulatedDevice& device, const juce::File& file);
