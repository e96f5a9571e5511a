#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** list: the MIDI inputs and outputs, '*' on discovery's pick, '+' on every
    other target candidate, with what each port is recognised by; or one JSON
    object with both lists.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addListCommand (CLI::App& app, CliOptions& options);
