#pragma once

#include "cli/options/CliOptions.h"

#include <atomic>

/** serve PATH: the simulated device on a raw MIDI byte stream (the device side
    of a USB MIDI gadget, a serial line, or a Unix domain socket it listens
    at), until interrupted; then exits 0, after --dump-flash.
*/
int serve (const juce::String& path, int baudRate, const SimulationOptions& simulation, const OutputOptions& output,
           const std::atomic<bool>& interrupted);
