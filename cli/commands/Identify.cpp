#include "cli/commands/Identify.h"
#include "cli/ExitCodes.h"
#include "cli/devices/Session.h"
#include "cli/output/ConsoleFlasher.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "cli/options/SharedOptions.h"
#include "rules/PrintableText.h"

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
    SharedOptions::refuseMoreArguments (*command);
    SharedOptions::addSimulation (*command, o.simulation, true);
    SharedOptions::relate (*command);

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
    Session session (ports, simulation, output.isQuietOrJson());

    if (const auto status = session.attach())
        return *status;

    const bool json = output.style == OutputOptions::Style::json;
    MidiTrace trace (json);
    ConsoleFlasher console (ConsoleFlasher::styleFor (output), output.trace ? &trace : nullptr);
    console.printDeviceReports = false;

    PortChoice choice;

    if (const auto status = session.waitForDevice (console.engine, true, false, ports.waitSeconds, choice, interrupted))
        return *status;

    // Discovery's pick, and each further pair of candidates: the k-th input with the k-th output.
    struct Answer
    {
        juce::String name;
        int input, output;
        bool found;
    };
    std::vector<Answer> answers;
    const bool found = console.deviceAnswered();
    answers.push_back ({ found ? console.lastTargetDevice() : MIDI_DFU::noTargetDeviceText(), choice.input, choice.output, found });

    if (choice.inputDiscovered && choice.outputDiscovered)
    {
        for (int k = 1; k < juce::jmin (choice.inputCandidates.size(), choice.outputCandidates.size()); ++k)
        {
            auto pair = choice;
            pair.input = choice.inputCandidates[k];
            pair.output = choice.outputCandidates[k];
            openPorts (console.engine, pair);
            const bool answered = console.engine.detectTargetDevice (300) == 0;
            answers.push_back ({ console.lastTargetDevice(), pair.input, pair.output, answered });
        }
    }

    if (answers.size() == 1 && ! found)
        explainMissingPorts (ports, output);

    bool anyFound = false;
    juce::Array<juce::var> devices;

    for (auto& a : answers)
    {
        anyFound = anyFound || a.found;
        const auto inputName = a.input < choice.inputs.size() ? PrintableText::of (choice.inputs[a.input].name) : juce::String();
        const auto outputName = a.output < choice.outputs.size() ? PrintableText::of (choice.outputs[a.output].name) : juce::String();

        devices.add (JsonLines::object ({ { "found", a.found }, { "name", a.found ? juce::var (a.name) : juce::var() }, { "input", inputName }, { "output", outputName } }));

        if (json)
            continue;

        if (answers.size() == 1)
            Terminal::printLine (a.name);
        else
            Terminal::printLine (a.name + "  (in " + juce::String (a.input) + " " + inputName + ", out " + juce::String (a.output) + " " + outputName + ")");
    }

    if (json)
        JsonLines::print (JsonLines::object ({ { "found", anyFound }, { "name", found ? juce::var (answers[0].name) : juce::var() }, { "devices", devices } }));

    return anyFound ? exitSuccess : exitNoDevice;
}
} // namespace
