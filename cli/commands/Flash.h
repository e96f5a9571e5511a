#pragma once

#include "cli/options/CliOptions.h"

#include <atomic>

/** flash FILE: writes the image into the target device, or with --all into
    every target candidate that answers, all at once; one flow for one unit or
    many (cli/flash/). Prints what the output options ask for, keeps each
    update's record, and returns the exit status: the unit's, or with --all
    the first failed unit's.
*/
int flash (const juce::String& path, const FlashOptions& flash, const PortOptions& ports, const SimulationOptions& simulation,
           const OutputOptions& output, const std::atomic<bool>& interrupted);
