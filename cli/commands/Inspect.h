#pragma once

#include "cli/options/CliOptions.h"

namespace CLI
{
class App;
}

/** inspect FILE: a firmware file's kind, start address (a Readme image's),
    size line, SHA-256 and description, as text or one JSON object.
    It declares itself on the command line: its sub-app, its options bound
    into their groups, and the run its callback sets.
*/
void addInspectCommand (CLI::App& app, CliOptions& options);
