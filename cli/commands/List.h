#pragma once

#include "cli/options/CliOptions.h"

/** list: the MIDI inputs and outputs, '*' on discovery's pick, '+' on every
    other target candidate, with what each port is recognised by; or one JSON
    object with both lists.
*/
int listPorts (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output);
