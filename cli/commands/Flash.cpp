#include "cli/commands/Flash.h"
#include "cli/flash/FlashRun.h"
#include "cli/flash/Records.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "rules/RegularFileStream.h"
#include "rules/StartAddress.h"

namespace
{
// "unit N: " before a unit's own messages, when there are several.
juce::String whose (const Unit& unit)
{
    return unit.number > 0 ? "unit " + juce::String (unit.number) + ": " : juce::String();
}

/** The word address the update starts at: a Readme image's own (saying so
    when --address named another), else --address.
*/
int startAddressFor (const FlashOptions& flash, const FirmwareFileInfo& info)
{
    const auto address = (int) flash.address;

    if (info.kind != FirmwareFileInfo::Kind::readmeImage)
        return address;

    if (flash.addressGiven && info.startAddress != address)
        printError ("the Readme header's start address " + StartAddress::format (info.startAddress) + " is used, not " + StartAddress::format (address));

    return info.startAddress;
}

// --dump-flash PATH: PATH itself for one unit, PATH's name with "-N" for unit N of several.
juce::File dumpFileFor (const juce::String& path, int unit)
{
    const auto file = fileFromArgument (path);
    return unit == 0 ? file : file.getSiblingFile (file.getFileNameWithoutExtension() + "-" + juce::String (unit) + file.getFileExtension());
}

/** What a unit's end calls for on standard error, and its dump. */
void reportEnd (Unit& u, const juce::String& path, const FirmwareImage& image, const FlashOptions& flash,
                const SimulationOptions& simulation, const Simulators& simulators)
{
    if (u.console.lastReport().deviceWentAway)
        printError (whose (u) + "the device went away during the update: its MIDI port is no longer listed");

    if (u.result == UpdateResult::readError)
        if (const RegularFileStream stream (fileFromArgument (path)); ! stream.openedOk())
            printError (whose (u) + path + ": " + stream.getProblem());

    if (u.result == UpdateResult::fileChanged)
        printError (whose (u) + path + ": the file changed after it was inspected; nothing was written");

    if (u.result == UpdateResult::checksumMismatch)
        printError (whose (u) + path + ": its SHA-256 is " + image.sha256().value_or ("unknown") + ", not " + flash.sha256 + "; nothing was written");

    if (simulation.dumpFlashPath.isNotEmpty())
    {
        const auto* simulator = simulators.behind (u.ports);
        const auto dump = dumpFileFor (simulation.dumpFlashPath, u.number);

        if (simulator == nullptr || ! dumpFlash (*simulator, dump))
        {
            printError ("cannot write " + (u.number == 0 ? simulation.dumpFlashPath : dump.getFullPathName()));
            u.status = u.status == exitSuccess ? exitFailure : u.status;
        }
    }
}
} // namespace

int flash (const juce::String& path, const FlashOptions& flash, const PortOptions& ports, const SimulationOptions& simulation,
           const OutputOptions& output, const std::atomic<bool>& interrupted)
{
    const auto file = fileFromArgument (path);

    if (! file.exists())
    {
        printError (path + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    if (interrupted)
        return exitInterrupted;

    // flash --all opens its streams as it looks for units: one that cannot be
    // opened is a unit left out, not the end of the command.
    Session session (ports, simulation, output.isQuietOrJson());

    if (! flash.all)
        if (const auto status = session.attach())
            return *status;

    const bool json = output.style == OutputOptions::Style::json;
    const auto style = ConsoleFlasher::styleFor (output);
    const bool board = flash.all && style == ConsoleFlasher::Style::terminal;
    MidiTrace trace (json);
    UnitSearch search (session, ports, output, flash.all);
    Units units;

    // On a terminal the board draws every unit; their own flashers print nothing.
    if (const auto status = search.find (units, flash.unitCount, board ? ConsoleFlasher::Style::none : style, output.trace ? &trace : nullptr, interrupted))
        return *status;

    // Inspected as the updates begin, after any wait: every unit gets the same
    // image at the same address, sent from one copy that the first one reads.
    auto info = FirmwareFileInfo::inspect (file);
    info.requiredSha256 = flash.sha256;
    const auto address = startAddressFor (flash, info);
    const auto image = std::make_shared<FirmwareImage> (file, info);

    for (auto& u : units)
    {
        u->record = std::make_unique<UpdateRecord> ("tonflasher-cli");

        if (flash.all)
            u->record->addLine ("Unit " + juce::String (u->number) + " of " + juce::String (units.size()) + " (flash --all)");

        u->record->setPorts (u->ports.inputs, u->ports.outputs, u->ports.input, u->ports.output, u->why);
        u->record->setImage (image, info, address);
        u->console.setRecord (u->record.get());

        if (flash.all && json)
            u->console.printJson (JsonLines::object ({ { "event", "unit" }, { "name", u->device }, { "ports", u->portsText() } }));
        else if (flash.all && style != ConsoleFlasher::Style::quiet && ! board)
            Terminal::printLine (whose (*u) + u->device + "  " + u->portsText());
    }

    const double comebackSeconds = ports.waitSeconds > 0.0 ? ports.waitSeconds : 30.0;
    FlashRun run (units, search, { address, image, flash.retries + 1, comebackSeconds, board, ! board && ! output.isQuietOrJson() });
    run.run (interrupted);

    // Every unit has its status; the command's is its one unit's, or the first failure's in list order.
    int status = exitSuccess;
    bool noDevice = false;

    for (auto& u : units)
    {
        reportEnd (*u, path, *image, flash, simulation, session.simulators);
        noDevice = noDevice || u->result == UpdateResult::noDevice;

        if (json)
        {
            auto result = JsonLines::object ({ { "event", "result" },
                                               { "success", u->result == UpdateResult::success && ! u->stoppedWaiting },
                                               { "exitStatus", u->status },
                                               { "status", u->console.lastStatusLine() },
                                               { "address", StartAddress::format (address) } });

            if (flash.all)
                result.getDynamicObject()->setProperty ("seconds", juce::String (u->seconds, 3).getDoubleValue());

            u->console.printJson (result);
        }

        if (status == exitSuccess)
            status = u->status;
    }

    if (noDevice)
        explainMissingPorts (ports, output);

    if (flash.all && ! json)
    {
        Terminal::printLine ({});

        for (auto& line : UnitBoard::summary (run.rows()))
            Terminal::printLine (line);
    }

    for (auto& u : units)
    {
        u->console.setRecord (nullptr);
        u->record->setExitStatus (u->status);
        keepRecord (*u->record, u->status, flash, whose (*u));
    }

    return status;
}
