#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** serve PATH: the simulated device on a raw MIDI byte stream (the device side
    of a USB MIDI gadget, a serial line, or a Unix domain socket it listens
    at), until interrupted; then exits 0, after --dump-flash.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addServeCommand (CLI::App& app, CliOptions& options);
