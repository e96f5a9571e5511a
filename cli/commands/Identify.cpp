/*
 * Registers the identify subcommand and carries it out. Its callback checks the options and stores
 * the run; the run lets a DeviceSearch attach the streams and fill a list of units, then turns
 * each unit into a line of text or an entry of one JSON object. The exit status is success as soon
 * as one unit answered, else exitNoDevice.
 */
#include "cli/commands/Identify.h"
#include "cli/ExitCodes.h"
#include "cli/devices/DeviceSearch.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "cli/options/SharedOptions.h"

namespace
{
int identify (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output,
              const std::atomic<bool>& interrupted);
}

void addIdentifyCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("identify", "find the target device and print its name (with several candidates, the name each one answers with)");
    command->footer ("tonflasher-cli identify --wait 10");
    SharedOptions::addPortChoice (*command, o.ports);
    SharedOptions::addStreams (*command, o.ports);
    SharedOptions::addWait (*command, o.ports);
    SharedOptions::addOutput (*command, o.output, true, true);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::addSimulation (*command, o.simulation, true);
    SharedOptions::relate (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    command->callback ([&o] {
        SharedOptions::checkOneStream (o.ports);
        SharedOptions::checkSimulation (o.simulation);
        o.run = [] (const CliOptions& c, const std::atomic<bool>& interrupted) { return ::identify (c.ports, c.simulation, c.output, interrupted); };
    });
}

namespace
{
int identify (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output,
              const std::atomic<bool>& interrupted)
{
    DeviceSearch search (ports, simulation, output);

    if (const auto status = search.attach())
        return *status;

    // Every candidate pair, each asked; the wait lasts until one answers.
    const auto style = ConsoleReporter::styleFor (output);
    const bool json = style == ConsoleReporter::Style::json;
    // Made before the units, which are handed its address, so that it is destroyed after them.
    MidiTrace trace (json);
    Units units;
    DeviceSearch::Goal goal;
    goal.keepSilent = true;

    const auto makeUnit = [&] (int) {
        auto unit = std::make_unique<Unit> (0, style, output.trace ? &trace : nullptr);
        unit->console.printDeviceReports = false;
        return unit;
    };

    if (const auto status = search.find (units, goal, makeUnit, interrupted))
        return *status;

    // The hint is for a single pair that stayed silent; with several candidates the list below
    // already shows which ports were tried.
    if (units.size() == 1 && ! units.front()->answered)
        search.explainMissingPorts();

    bool anyFound = false;
    juce::Array<juce::var> devices;

    for (auto& u : units)
    {
        anyFound = anyFound || u->answered;
        const auto& c = u->ports;
        // Text output shows a fixed sentence for a unit that did not answer; JSON has null there,
        // so the sentence cannot be mistaken for a device's name.
        const auto name = u->answered ? u->device : MIDI_DFU::noTargetDeviceText();
        // An index at or past the end of the list, as when there are no ports, gives an empty
        // name.
        const auto inputName = c.input < c.inputs.size() ? c.inputs[c.input].name : juce::String();
        const auto outputName = c.output < c.outputs.size() ? c.outputs[c.output].name : juce::String();

        devices.add (JsonLines::object ({ { "found", u->answered }, { "name", u->answered ? juce::var (name) : juce::var() }, { "input", inputName }, { "output", outputName } }));

        if (json)
            continue;

        // A single unit prints its name alone; several add their port numbers and names, since two
        // devices may answer with the same name.
        if (units.size() == 1)
            Terminal::printLine (name);
        else
            Terminal::printLine (name + "  (in " + juce::String (c.input) + " " + inputName + ", out " + juce::String (c.output) + " " + outputName + ")");
    }

    if (json)
    {
        // Relies on the search leaving at least one unit whenever it returns no status. "found"
        // speaks for all units, "name" for the first only; the others are in "devices".
        const auto& first = *units.front();
        JsonLines::print (JsonLines::object ({ { "found", anyFound }, { "name", first.answered ? juce::var (first.device) : juce::var() }, { "devices", devices } }));
    }

    return anyFound ? exitSuccess : exitNoDevice;
}
} // namespace
