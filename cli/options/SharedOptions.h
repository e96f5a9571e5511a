#pragma once

#include "cli/options/CliOptions.h"

#include <CLI/CLI.hpp>

/** The options several commands take, each declared here once and added to
    a command's own sub-app by the command (cli/commands/), bound straight into
    the option group it sets. Their groups are the sections --help shows them in.
*/
namespace SharedOptions
{
// The sections of --help, in CLI11's option groups.
// clang-format off
inline const std::string choosingTheDevice = "Choosing the device";
inline const std::string flashing          = "Flashing";
inline const std::string output            = "Output";
inline const std::string withoutHardware   = "Trying without hardware";
inline const std::string simulatedFaults   = "Simulated faults";
// clang-format on

/** An option that takes a value: never an empty one or another option, then
    checked by `check` (a Values validator, which may hand CLI11 the value in
    its canonical form); the last counts when it is given twice. Returns the option.
*/
CLI::Option* valued (CLI::Option* option, CLI::Validator check = {});

/** The command's one argument (FILE, DIR, PATH), required and not empty; after
    "--" it may begin with a dash.
*/
void addArgument (CLI::App& command, const std::string& name, juce::String& into);

/** Takes every argument past the command's own, and refuses the command line
    for it ("flash needs exactly one FILE", "list takes no arguments"). It also
    keeps the command in charge after "--": CLI11 otherwise hands what follows
    back to the program, which would take "--help" there for itself.
*/
void refuseMoreArguments (CLI::App& command);

/** --in and --out: the MIDI ports by number, name or a part of one. */
void addPortChoice (CLI::App& command, PortOptions& ports);

/** --port (given once for each unit of flash --all) and --baud: raw MIDI byte streams. */
void addStreams (CLI::App& command, PortOptions& ports);

/** --baud alone: the speed of serve's own serial line. */
void addBaud (CLI::App& command, PortOptions& ports);

/** --wait SECONDS. */
void addWait (CLI::App& command, PortOptions& ports);

/** -q, -v (with `styles`), --json, and --trace (with `trace`). */
void addOutput (CLI::App& command, OutputOptions& output, bool styles, bool trace);

/** The simulated device and its faults. `attached`: the command attaches it
    (--simulate, --sim-devices, --sim-faults-on, --sim-busy, the rest needing
    --simulate); otherwise the command plays it (serve).
*/
void addSimulation (CLI::App& command, SimulationOptions& simulation, bool attached);

/** --dump-flash PATH. */
void addDumpFlash (CLI::App& command, SimulationOptions& simulation);

/** -h, --help and --version, which every command and the program itself take. */
void addHelpAndVersion (CLI::App& command);

/** What the options a command took exclude or need of each other (--port
    excludes --in, --baud needs --port, a fault needs --simulate, ...), for
    the ones it has. Called once the command has added its own.
*/
void relate (CLI::App& command);

/** What the simulation options say together that CLI11 cannot check alone:
    throws a CLI::ValidationError when --sim-faults-on names a device beyond
    --sim-devices.
*/
void checkSimulation (const SimulationOptions& simulation);

/** Throws a CLI::ValidationError when several --port are given to a command
    that takes one stream.
*/
void checkOneStream (const PortOptions& ports);
} // namespace SharedOptions
