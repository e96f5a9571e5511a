#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** identify: finds the target device (waiting with --wait) and prints the
    name it answers with; with several candidates, the name each pair of
    candidate ports answers with.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addIdentifyCommand (CLI::App& app, CliOptions& options);
