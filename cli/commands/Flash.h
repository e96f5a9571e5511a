#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** flash FILE: writes the image into the target device, or with --all into
    every target candidate that answers, all at once; one flow for one unit or
    many (cli/flash/). Prints what the output options ask for, keeps each
    update's record, and returns the exit status: the unit's, or with --all
    the first failed unit's.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addFlashCommand (CLI::App& app, CliOptions& options);
