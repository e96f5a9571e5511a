#pragma once

#include "cli/CliOptions.h"

#include <atomic>

/** Runs the command the options name; returns the exit status (ExitCodes.h). */
int runCommand (const CliOptions& options, const std::atomic<bool>& interrupted);

/** serve: the simulated device on a raw MIDI byte stream, until interrupted (ServeCommand.cpp). */
int serve (const CliOptions& options, const std::atomic<bool>& interrupted);

/** --dump-flash: what the device's flash holds of the last block announced,
    from its start on, as little-endian words. False when the file cannot be written.
*/
bool dumpFlash (const SimulatedDevice& device, const juce::File& file);
