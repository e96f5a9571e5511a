/*
 * Registers the list subcommand and carries it out. After the streams are attached, one local
 * function goes through the inputs and then the outputs, marking in each list the port that
 * discovery picks and the other candidates. As text it prints while it goes; for JSON it collects
 * entries, which are printed as one object at the end.
 */
#include "cli/commands/List.h"
#include "cli/ExitCodes.h"
#include "cli/devices/DeviceSearch.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "cli/options/SharedOptions.h"
#include "rules/TargetPatterns.h"

namespace
{
int listPorts (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output);
}

void addListCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("list", "list the MIDI inputs and outputs; '*' marks the ports discovery picks, '+' every other target candidate");
    command->footer ("tonflasher-cli list");
    SharedOptions::addStreams (*command, o.ports);
    SharedOptions::addOutput (*command, o.output, false, false);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::addSimulation (*command, o.simulation, true);
    SharedOptions::relate (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    command->callback ([&o] {
        SharedOptions::checkOneStream (o.ports);
        SharedOptions::checkSimulation (o.simulation);
        // The interrupt flag is left unnamed because the listing has no use for it.
        o.run = [] (const CliOptions& c, const std::atomic<bool>&) { return listPorts (c.ports, c.simulation, c.output); };
    });
}

namespace
{


int listPorts (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output)
{
    DeviceSearch search (ports, simulation, output);

    if (const auto status = search.attach())
        return *status;

    // Called on every listing, before the ports are shown, where identify calls it only after a
    // silent search.
    search.explainMissingPorts();
    const bool json = output.style == OutputOptions::Style::json;

    // Prints in text mode and collects in JSON mode; the array it returns is empty for text, and
    // nobody reads it then.
    auto describe = [json] (const char* heading, const juce::Array<juce::MidiDeviceInfo>& devices) {
        const auto texts = MidiPorts::recognitionTexts (devices);
        // Found once for the whole list, so at most one port gets the '*'. texts runs parallel to
        // devices: the same index means the same port.
        const int chosen = TargetPatterns::firstCandidate (texts);
        juce::Array<juce::var> entries;

        if (! json)
            Terminal::printLine (juce::String (heading) + ":" + (devices.isEmpty() ? " none" : ""));

        for (int i = 0; i < devices.size(); ++i)
        {
            const auto match = TargetPatterns::matchIn (texts[i]);

            if (json)
            {
                // A port that matches no pattern has null for "match", not an empty string.
                entries.add (JsonLines::object ({ { "index", i },
                                                  { "name", devices[i].name },
                                                  { "identifier", devices[i].identifier },
                                                  { "recognisedBy", texts[i] },
                                                  { "match", match.isEmpty() ? juce::var() : juce::var (match) },
                                                  { "chosen", i == chosen } }));
                continue;
            }

            // Where the text that was matched is not the identifier (Linux), it is shown too.
            const juce::String mark = i == chosen ? "* " : (match.isNotEmpty() ? "+ " : "  ");
            // A chosen port shows '*' even though it matches too, as that test comes first; a
            // further match shows '+', and two spaces keep the other lines aligned.
            Terminal::printLine (mark + PortChoice::describe (i, devices[i]) + (match.isNotEmpty() ? "  matches \"" + match + "\"" : juce::String()) + (texts[i] != devices[i].identifier ? "  in \"" + texts[i] + "\"" : juce::String()));
        }

        return juce::var (entries);
    };

    // Two separate statements, because describe prints as it runs: the inputs must be listed
    // before the outputs.
    const auto inputs = describe ("MIDI inputs", MidiPorts::getInputDevices());
    const auto outputs = describe ("MIDI outputs", MidiPorts::getOutputDevices());

    if (json)
        JsonLines::print (JsonLines::object ({ { "inputs", inputs }, { "outputs", outputs } }));

    // An empty list is still a success; the command reports what is there and does not require a
    // device.
    return exitSuccess;
}
} // namespace
