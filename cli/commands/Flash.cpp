#include "cli/commands/Flash.h"
#include "cli/flash/FlashRun.h"
#include "cli/flash/Outputs.h"
#include "cli/flash/Records.h"
#include "cli/options/SharedOptions.h"
#include "cli/options/Values.h"
#include "midi/RawMidiStream.h"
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
        const auto dump = fileFromArgument (Outputs::dumpPathFor (simulation.dumpFlashPath, u.number));

        if (simulator == nullptr || ! dumpFlash (*simulator, dump))
        {
            printError ("cannot write " + (u.number == 0 ? simulation.dumpFlashPath : dump.getFullPathName()));
            u.status = u.status == exitSuccess ? exitFailure : u.status;
        }
    }
}

/** flash's own rules, before anything is opened: what the run writes never
    overwrites the image it reads, nor each other; a stream is one unit, by
    its path or by the device behind it (/dev/ttyUSB0 and its link under
    /dev/serial/by-id are one line, and two readers would split its bytes).
    The problem, or nothing.
*/
juce::String problemWith (const juce::String& path, const FlashOptions& flash, const PortOptions& ports, const SimulationOptions& simulation)
{
    if (Outputs::sameFile (flash.logPath, path))
        return "--log names the image itself: the record would overwrite it";

    if (Outputs::sameFile (simulation.dumpFlashPath, path))
        return "--dump-flash names the image itself: the dump would overwrite it";

    if (Outputs::sameFile (flash.logPath, simulation.dumpFlashPath))
        return "--log and --dump-flash name the same file";

    const auto& paths = ports.streamPaths;

    for (int i = 1; i < paths.size(); ++i)
    {
        if (paths.indexOf (paths[i]) < i)
            return "--port " + paths[i] + " is given twice: a stream is one unit";

        const auto identity = RawMidiStream::deviceIdentityOf (paths[i]);

        for (int j = 0; j < i && identity.isNotEmpty(); ++j)
            if (RawMidiStream::deviceIdentityOf (paths[j]) == identity)
                return "--port " + paths[i] + " and --port " + paths[j] + " name the same device: a stream is one unit";
    }

    return {};
}

int flash (const juce::String& path, const FlashOptions& flash, const PortOptions& ports, const SimulationOptions& simulation,
           const OutputOptions& output, const std::atomic<bool>& interrupted)
{
    if (const auto problem = problemWith (path, flash, ports, simulation); problem.isNotEmpty())
    {
        printError (problem);
        return exitUsage;
    }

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

    // The dumps of several units have names of their own, made from the one
    // given: none of them may be the image.
    if (flash.all && simulation.dumpFlashPath.isNotEmpty())
    {
        for (auto& u : units)
        {
            const auto dump = Outputs::dumpPathFor (simulation.dumpFlashPath, u->number);

            if (Outputs::sameFile (dump, path))
            {
                printError ("--dump-flash " + simulation.dumpFlashPath + " makes " + dump + " for unit " + juce::String (u->number) + ", which is the image itself: the dump would overwrite it");
                return exitUsage;
            }
        }
    }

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
} // namespace

void addFlashCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("flash", "write FILE into the target device");
    command->footer ("tonflasher-cli flash firmware.bin --address 0x80000\ntonflasher-cli flash --all firmware.bin --count 4");
    SharedOptions::addArgument (*command, "FILE", o.path);
    SharedOptions::addPortChoice (*command, o.ports);
    SharedOptions::addStreams (*command, o.ports);
    SharedOptions::addWait (*command, o.ports);

    auto& f = o.flash;
    const auto& flashing = SharedOptions::flashing;

    SharedOptions::valued (command->add_option_function<std::string> (
                               "--address", [&f] (const std::string& v) {
                                   f.address = *StartAddress::parseStrict (juce::String::fromUTF8 (v.data(), (int) v.size()));
                                   f.addressGiven = true;
                               },
                               "start address in 16-bit words: hexadecimal digits, with or without 0x (default 0x80000); a Readme image brings its own"))
        ->check (Values::wordAddress())
        ->type_name ("HEX")
        ->group (flashing);
    SharedOptions::valued (command->add_option_function<std::string> (
                               "--sha256", [&f] (const std::string& v) { f.sha256 = juce::String (v); },
                               "write the file only if its SHA-256 is HEX (as inspect shows it); the bytes compared are the bytes sent"),
                           Values::sha256())
        ->type_name ("HEX")
        ->group (flashing);
    command->add_flag ("--all", f.all, "write FILE into every target candidate that answers (each pair that identify lists), all at once, each through its own ports; a candidate that does not answer is left alone. Ends with a table of the units; the exit status is 0 when every unit succeeded, else the status of the first unit in the list that failed")
        ->disable_flag_override()
        ->group (flashing);
    SharedOptions::valued (command->add_option ("--count", f.unitCount, "with --all: N units must answer (with --wait, wait up to SECONDS until N do), or nothing is written"),
                           Values::count (1, 64, "a number of units from 1 to 64"))
        ->type_name ("N")
        ->group (flashing)
        ->needs ("--all");
    SharedOptions::valued (command->add_option ("--retry", f.retries, "when the device stops answering or goes away during the update, wait for it to answer again (up to --wait SECONDS, default 30) and write the whole image again, up to N more times; the last attempt decides the exit status. With --all, each unit on its own while the others go on"),
                           Values::count (0, 100, "a number of further attempts from 0 to 100"))
        ->type_name ("N")
        ->group (flashing);
    SharedOptions::valued (command->add_option_function<std::string> (
                               "--log", [&f] (const std::string& v) { f.logPath = juce::String::fromUTF8 (v.data(), (int) v.size()); },
                               "write the update's record (ports, device, image, status lines, the wire in summary, the result) to FILE; by default every update writes one into ~/.local/state/tonflasher ($XDG_STATE_HOME/tonflasher; on Windows %LOCALAPPDATA%\\Tonflasher), the newest 50 kept, and a failed one says where"))
        ->type_name ("FILE")
        ->group (flashing);
    command->add_flag ("--no-log", f.noLog, "write no record")->disable_flag_override()->group (flashing);

    SharedOptions::addOutput (*command, o.output, true, true);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::refuseMoreArguments (*command);
    SharedOptions::addSimulation (*command, o.simulation, true);
    SharedOptions::addDumpFlash (*command, o.simulation);

    for (auto* other : { "--in", "--out", "--log" })
        command->get_option ("--all")->excludes (other);

    command->get_option ("--log")->excludes ("--no-log");
    SharedOptions::relate (*command);

    command->callback ([&o] {
        if (o.ports.streamPaths.size() > 1 && ! o.flash.all)
            SharedOptions::checkOneStream (o.ports);

        SharedOptions::checkSimulation (o.simulation);
        o.run = [] (const CliOptions& c, const std::atomic<bool>& interrupted) { return flash (c.path, c.flash, c.ports, c.simulation, c.output, interrupted); };
    });
}
