#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** samples DIR: writes the sample firmware files into the folder and prints their paths.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addSamplesCommand (CLI::App& app, CliOptions& options);
