#pragma once

#include "sim/SimulatedDevice.h"

#include <optional>

/** The command line of tonflasher-cli, parsed. */
struct CliOptions
{
    juce::String command;                 // list, identify, inspect, flash, samples
    juce::String file;                    // FILE of inspect and flash, DIR of samples
    juce::uint32 address = 0x80000;       // stands in for the window's address field
    bool addressGiven = false;
    juce::String inputPort, outputPort;   // N or NAME, empty for discovery
    juce::String streamPath;              // --port PATH
    int baudRate = 31250;                 // --baud: a serial line's speed
    bool baudGiven = false;
    bool json = false;
    bool help = false;
    bool version = false;

    bool simulate = false;
    SimulatedDevice::Settings simSettings;
    SimulatedDevice::Faults simFaults;
    juce::String dumpFlashPath;

    /** Parses argv; on a mistake returns nothing and puts the reason into `error`. */
    static std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
