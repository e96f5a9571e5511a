#pragma once

#include "sim/DeviceSettings.h"

#include <atomic>

/** The values of tonflasher-cli's command line, grouped by what uses them: a
    command is handed the groups it needs, never the whole. Each command
    declares its options into these (cli/commands/), the ones several share
    through SharedOptions.h.
*/

/** How a command finds and opens its device. */
struct PortOptions
{
    juce::String inputPort, outputPort; // --in, --out: N, NAME or a part of a name; empty for discovery
    juce::StringArray streamPaths;      // --port PATH, in order: several with flash --all
    int baudRate = 31250;               // --baud: a serial line's speed
    double waitSeconds = 0.0;           // --wait: how long to wait for a device to appear

    /** The raw stream of a command that uses one, or empty. */
    juce::String streamPath() const { return streamPaths[0]; }
};

/** How a command prints what it does. */
struct OutputOptions
{
    enum class Style
    {
        automatic, // a progress bar on a terminal, the phases and tenths otherwise
        quiet,
        verbose,
        json
    };

    Style style = Style::automatic;
    bool trace = false; // --trace: every MIDI message on standard error

    bool isQuietOrJson() const { return style == Style::quiet || style == Style::json; }
};

/** What flash writes, where, and how it keeps going. */
struct FlashOptions
{
    juce::uint32 address = 0x80000; // stands in for the window's address field
    bool addressGiven = false;
    juce::String sha256;  // --sha256: the SHA-256 the image must have, lower case
    bool all = false;     // --all: every target candidate that answers
    int unitCount = 0;    // --count: how many units --all needs; 0 for any
    int retries = 0;      // --retry: further attempts after a unit fell silent or went away
    juce::String logPath; // --log FILE: the update's record goes there
    bool noLog = false;   // --no-log
};

/** The simulated devices a command attaches, or serve plays. */
struct SimulationOptions
{
    bool simulate = false;
    int devices = 1;
    DeviceSettings settings;
    DeviceFaults faults;
    bool busy = false; // --sim-busy: its ports cannot be opened
    int faultsOn = 0;  // --sim-faults-on: the one device the faults are for; 0 for all
    juce::String dumpFlashPath;
};

/** The whole command line, parsed: the groups, and the command they run. */
struct CliOptions
{
    juce::String command; // the command's name: list, identify, inspect, flash, samples, serve
    juce::String path;    // FILE of inspect and flash, DIR of samples, PATH of serve
    PortOptions ports;
    OutputOptions output;
    FlashOptions flash;
    SimulationOptions simulation;
    bool help = false;
    bool version = false;

    /** The command, set by its own declaration (cli/commands/): runs it with
        these options and returns the exit status.
    */
    int (*run) (const CliOptions&, const std::atomic<bool>& interrupted) = nullptr;
};

/** A path from the command line, taken from the working directory as
    written: one beginning with "~" is a name in this folder (the shell expands
    "~" where it means the home folder; JUCE would expand it again).
*/
inline juce::File fileFromArgument (const juce::String& path)
{
    return juce::File::getCurrentWorkingDirectory().getChildFile (path.startsWithChar ('~') ? "./" + path : path);
}
