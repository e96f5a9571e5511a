#pragma once

#include "cli/CliOptions.h"

#include <atomic>

/** Runs the command the options name; returns the exit status (ExitCodes.h). */
int runCommand (const CliOptions& options, const std::atomic<bool>& interrupted);
