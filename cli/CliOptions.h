#pragma once

#include "sim/SimulatedDevice.h"

#include <optional>

/** The command line of tonflasher-cli, parsed. `--help` (usage()) is the one
    description of it; the README quotes it and a test keeps the two equal.
*/
struct CliOptions
{
    enum class Output
    {
        automatic,
        quiet,
        verbose,
        json
    };

    juce::String command;           // list, identify, inspect, flash, samples, serve
    juce::String file;              // FILE of inspect and flash, DIR of samples, PATH of serve
    juce::uint32 address = 0x80000; // stands in for the window's address field
    bool addressGiven = false;
    juce::String sha256;                // --sha256: the SHA-256 the image must have, lower case
    juce::String inputPort, outputPort; // N, NAME or part of a name; empty for discovery
    juce::String streamPath;            // --port PATH (the first, with flash --all)
    juce::StringArray streamPaths;      // every --port PATH, in order: several with flash --all
    int baudRate = 31250;               // --baud: a serial line's speed
    bool baudGiven = false;
    Output output = Output::automatic;
    bool trace = false;
    double waitSeconds = 0.0; // --wait: how long to wait for a device to appear
    int retries = 0;          // --retry: further attempts after a time-out
    bool all = false;         // flash --all: every target candidate that answers
    int unitCount = 0;        // --count: how many units flash --all needs; 0 for any
    juce::String logPath;     // --log FILE: the update's record goes there
    bool noLog = false;       // --no-log
    bool help = false;
    bool version = false;

    bool simulate = false;
    int simDevices = 1;
    SimulatedDevice::Settings simSettings;
    SimulatedDevice::Faults simFaults;
    bool simBusy = false; // --sim-busy: its ports cannot be opened
    int simFaultsOn = 0;  // --sim-faults-on: the one simulated device the faults are for; 0 for all
    juce::String dumpFlashPath;

    /** Parses argv; on a mistake returns nothing and puts the reason into `error`. */
    static std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error);

    static juce::String usage();
};
