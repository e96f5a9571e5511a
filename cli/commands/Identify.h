#pragma once

#include "cli/options/CliOptions.h"

#include <atomic>

/** identify: finds the target device (waiting with --wait) and prints the
    name it answers with; with several candidates, the name each pair of
    candidate ports answers with.
*/
int identify (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output,
              const std::atomic<bool>& interrupted);
