/*
 * Registers the flash subcommand and carries out the update behind it. Parsing fills the shared
 * CliOptions, and the subcommand's callback stores a function that later hands them to flash().
 * That function refuses clashing paths and a missing image, finds the units, inspects the image
 * once, gives each unit a record, passes them all to one FlashRun, then reports and keeps the
 * records. The steps share one list of units and each relies on what the earlier ones left in it,
 * so their order matters. Unit number 0 stands for a run without --all; with --all the numbers
 * start at 1.
 */
#include "cli/commands/Flash.h"
#include "cli/devices/DeviceSearch.h"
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
/** The word address the update starts at: a Readme image's own (saying so
    when --address named another), else --address.
*/
int startAddressFor (const FlashOptions& flash, const FirmwareFileInfo& info)
{
    const auto address = (int) flash.address;

    if (info.kind != FirmwareFileInfo::Kind::readmeImage)
        return address;

    // Only an address that was really typed is worth a message. With --address 0x90000 and a
    // header that says 0x80000, the message appears and 0x80000 is used; without --address the
    // default gives way silently.
    if (flash.addressGiven && info.startAddress != address)
        printError ("the Readme header's start address " + StartAddress::format (info.startAddress) + " is used, not " + StartAddress::format (address));

    return info.startAddress;
}

/** What a unit's end calls for on standard error, and its dump. */
void reportEnd (Unit& u, const juce::String& path, const FirmwareImage& image, const FlashOptions& flash,
                const SimulationOptions& simulation, const Simulators& simulators, const std::atomic<bool>& interrupted)
{
    if (u.console.lastReport().deviceWentAway)
        printError (unitPrefix (u.number) + "the device went away during the update: its MIDI port is no longer listed");

    // The result says only that reading failed, so the file is opened once more to learn why. If
    // it opens this time there is no reason to show, and nothing is printed here.
    if (u.result == UpdateResult::readError)
        if (const RegularFileStream stream (fileFromArgument (path)); ! stream.openedOk())
            printError (unitPrefix (u.number) + path + ": " + stream.getProblem());

    if (u.result == UpdateResult::fileChanged)
        printError (unitPrefix (u.number) + path + ": the file changed after it was inspected; nothing was written");

    // The image may have no digest to show, in which case the message says "unknown" in its place.
    if (u.result == UpdateResult::checksumMismatch)
        printError (unitPrefix (u.number) + path + ": its SHA-256 is " + image.sha256().value_or ("unknown") + ", not " + flash.sha256 + "; nothing was written");

    if (simulation.dumpFlashPath.isNotEmpty())
    {
        const auto* simulator = simulators.behind (u.ports);
        const auto dump = fileFromArgument (Outputs::dumpPathFor (simulation.dumpFlashPath, u.number));

        // A unit with no simulator behind its ports counts as a dump that could not be written,
        // with the same message and status.
        if (simulator == nullptr || ! dumpFlash (*simulator, dump))
        {
            // Unit 0 shows the path as it was typed; a numbered unit shows the full path of the
            // file named for it.
            printError ("cannot write " + (u.number == 0 ? simulation.dumpFlashPath : dump.getFullPathName()));
            // A failed dump only replaces a success: with exitInterrupted after Ctrl-C, else with
            // exitFailure. A status that already tells of a failure is kept, since it says more
            // about the device.
            u.status = u.status == exitSuccess ? (interrupted ? exitInterrupted : exitFailure) : u.status;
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

    // Starts at the second path, because each one is compared only with those before it.
    for (int i = 1; i < paths.size(); ++i)
    {
        // indexOf gives the first place where the text occurs. For A, B, A the third path has
        // index 2 but is found at 0, so it is refused; a path met for the first time is found at
        // its own index.
        if (paths.indexOf (paths[i]) < i)
            return "--port " + paths[i] + " is given twice: a stream is one unit";

        const auto identity = RawMidiStream::deviceIdentityOf (paths[i]);

        // An empty identity skips the comparison: two paths whose device is unknown must not be
        // taken for the same one.
        for (int j = 0; j < i && identity.isNotEmpty(); ++j)
            if (RawMidiStream::deviceIdentityOf (paths[j]) == identity)
                return "--port " + paths[i] + " and --port " + paths[j] + " name the same device: a stream is one unit";
    }

    return {};
}

/** --dump-flash for several units: the names made from the one given are
    none of them the image. An exit status when one is.
*/
std::optional<int> checkDumpNames (const Units& units, const juce::String& path, const SimulationOptions& simulation)
{
    if (simulation.dumpFlashPath.isEmpty())
        return {};

    for (auto& u : units)
    {
        const auto dump = Outputs::dumpPathFor (simulation.dumpFlashPath, u->number);

        // Only numbered units are compared here, as problemWith has already held the path as typed
        // against the image.
        if (u->number > 0 && Outputs::sameFile (dump, path))
        {
            printError ("--dump-flash " + simulation.dumpFlashPath + " makes " + dump + " for unit " + juce::String (u->number) + ", which is the image itself: the dump would overwrite it");
            return exitUsage;
        }
    }

    return {};
}

/** Each unit's record, begun with what the run knows, and (flash --all) the unit announced. */
void beginUnits (Units& units, const std::shared_ptr<FirmwareImage>& image, const FirmwareFileInfo& info, int address, bool all,
                 ConsoleReporter::Style style, bool board)
{
    // Runs before the update starts, so that each record opens with the ports, the image and the
    // address, and the reporter has somewhere to write from its first line on.
    for (auto& u : units)
    {
        u->record = std::make_unique<UpdateRecord> ("tonflasher-cli");

        if (all)
            u->record->addLine ("Unit " + juce::String (u->number) + " of " + juce::String (units.size()) + " (flash --all)");

        u->record->setPorts (u->ports.inputs, u->ports.outputs, u->ports.input, u->ports.output, u->why);
        u->record->setImage (image, info, address);
        // The unit owns the record and the reporter merely borrows it, which is why flash() takes
        // the pointer back before it finishes the record.
        u->console.setRecord (u->record.get());

        // The unit is announced only with --all: as a JSON event, or as a text line. Quiet output
        // gets neither, and with the board on screen a printed line would disturb the drawing.
        if (all && style == ConsoleReporter::Style::json)
            u->console.printJson (JsonLines::object ({ { "event", "unit" }, { "name", u->device }, { "ports", u->portsText() } }));
        else if (all && style != ConsoleReporter::Style::quiet && ! board)
            Terminal::printLine (unitPrefix (u->number) + u->device + "  " + u->portsText());
    }
}

/** What became of each unit, as the output says it; the command's status:
    its one unit's, or the first failure's in list order.
*/
int reportUnits (Units& units, const FlashRun& run, const juce::String& path, const FirmwareImage& image, int address, const FlashOptions& flash,
                 const SimulationOptions& simulation, const DeviceSearch& search, bool json, const std::atomic<bool>& interrupted)
{
    int status = exitSuccess;
    bool noDevice = false;

    for (auto& u : units)
    {
        // Comes before u->status is read below, because a dump that fails can turn the unit's
        // success into a failure.
        reportEnd (*u, path, image, flash, simulation, search.getSimulators(), interrupted);
        // Only remembered here, so that the explanation of missing ports appears once after the
        // loop however many units had no device.
        noDevice = noDevice || u->result == UpdateResult::noDevice;

        if (json)
        {
            // Success needs both a successful result and a unit that was not given up waiting for;
            // the exit status stands beside it as its own field.
            auto result = JsonLines::object ({ { "event", "result" },
                                               { "success", u->result == UpdateResult::success && ! u->stoppedWaiting },
                                               { "exitStatus", u->status },
                                               { "status", u->console.lastStatusLine() },
                                               { "address", StartAddress::format (address) } });

            // Rounds to milliseconds by way of text and back, so the field stays a JSON number:
            // 12.34567 becomes "12.346" and then 12.346.
            if (flash.all)
                result.getDynamicObject()->setProperty ("seconds", juce::String (u->seconds, 3).getDoubleValue());

            u->console.printJson (result);
        }

        // The first failure sticks. If three units end with success, exitNoDevice and exitFailure,
        // the command returns exitNoDevice.
        if (status == exitSuccess)
            status = u->status;
    }

    if (noDevice)
        search.explainMissingPorts();

    if (flash.all && ! json)
    {
        Terminal::printLine ({});

        for (auto& line : UnitBoard::summary (run.rows()))
            Terminal::printLine (line);
    }

    return status;
}

// Returns an exit status. Whatever ends the command before beginUnits leaves no update record,
// since the records are first made there; from then on every unit gets one finished and passed to
// keepRecord.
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

    // Ctrl-C pressed this early ends the command before the search is even made.
    if (interrupted)
        return exitInterrupted;

    // flash --all opens its streams as it looks for units: one that cannot be
    // opened is a unit left out, not the end of the command.
    DeviceSearch search (ports, simulation, output);

    if (! flash.all)
        if (const auto status = search.attach())
            return *status;

    // On a terminal flash --all's board draws every unit; their own reporters print nothing.
    const auto style = ConsoleReporter::styleFor (output);
    // The board needs a terminal. With JSON, quiet or plain output, --all leaves each unit's own
    // reporter in that style.
    const bool board = flash.all && style == ConsoleReporter::Style::terminal;
    const bool json = style == ConsoleReporter::Style::json;
    // Declared before the units, which are handed its address: locals are destroyed in reverse
    // order, so the trace outlives them.
    MidiTrace trace (json);
    Units units;

    // With --all, every candidate that answers; else the one pair, never a guess
    // among several, which must answer first only with --wait (otherwise the
    // update's own handshake tells).
    DeviceSearch::Goal goal;
    // With --count 4 four units are needed; jmax keeps the number at one or more whatever the
    // option holds.
    goal.needed = flash.all ? juce::jmax (1, flash.unitCount) : 1;
    goal.ask = flash.all || ports.waitSeconds > 0.0;
    goal.keepSilent = ! flash.all;
    goal.refuseSeveral = ! flash.all;

    // Called by the search for the units it makes. With --all, index 0 becomes unit 1; without it
    // the number stays 0, which the messages and dump names take as the only unit.
    const auto makeUnit = [&] (int index) {
        auto unit = std::make_unique<Unit> (flash.all ? index + 1 : 0, board ? ConsoleReporter::Style::none : style, output.trace ? &trace : nullptr);
        unit->console.printDeviceReports = false;
        return unit;
    };

    if (const auto status = search.find (units, goal, makeUnit, interrupted))
        return *status;

    // Has to wait until the search is over, as the dump names are made from the unit numbers.
    // Nothing has been written to a device yet, so refusing here is still harmless.
    if (const auto status = checkDumpNames (units, path, simulation))
        return *status;

    // Inspected as the updates begin, after any wait: every unit gets the same
    // image at the same address, sent from one copy that the first one reads.
    auto info = FirmwareFileInfo::inspect (file);
    // Set before the image is built from info, for that is how the wanted digest reaches it. A
    // difference comes back as a unit's checksumMismatch result.
    info.requiredSha256 = flash.sha256;
    const auto address = startAddressFor (flash, info);
    const auto image = std::make_shared<FirmwareImage> (file, info);
    beginUnits (units, image, info, address, flash.all, style, board);

    // How long a device that went away may take to return: --wait 10 gives 10 seconds, no --wait
    // gives 30.
    const double comebackSeconds = ports.waitSeconds > 0.0 ? ports.waitSeconds : 30.0;
    // The option counts further attempts, the run counts all of them: --retry 2 makes three, and
    // --retry 0 makes one.
    FlashRun run (units, search, { address, image, flash.retries + 1, comebackSeconds, board, ! board && ! output.isQuietOrJson() });
    run.run (interrupted);

    // Comes before the records are finished, because reporting writes the dumps and can still
    // change a unit's status, which the record must show.
    const auto status = reportUnits (units, run, path, *image, address, flash, simulation, search, json, interrupted);

    for (auto& u : units)
    {
        // From here on the reporter can no longer add lines to a record that is being closed.
        u->console.setRecord (nullptr);
        u->record->setExitStatus (u->status);
        keepRecord (*u->record, u->status, flash, unitPrefix (u->number));
    }

    return status;
}
} // namespace

// The options are bound to o by reference, and so are the callbacks, so o must outlive the parsing
// of app.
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
                                   // Taken without a test because the wordAddress() check below
                                   // runs first: CLI11 validates a value before it calls the
                                   // option's function.
                                   f.address = *StartAddress::parseStrict (juce::String::fromUTF8 (v.data(), (int) v.size()));
                                   // Lets startAddressFor tell a typed 0x80000 from the default of
                                   // the same value.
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
    // Without the flag override, a form such as --all=false is refused rather than read as a
    // value.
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
    SharedOptions::addSimulation (*command, o.simulation, true);
    SharedOptions::addDumpFlash (*command, o.simulation);

    // These options name one pair of ports or one record file, while --all may have many units.
    // get_option throws for a name that is not registered, so the loop must follow the calls that
    // add them.
    for (auto* other : { "--in", "--out", "--log" })
        command->get_option ("--all")->excludes (other);

    command->get_option ("--log")->excludes ("--no-log");
    SharedOptions::relate (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    command->callback ([&o] {
        // Several --port streams are accepted only with --all, where each is a unit of its own;
        // otherwise the shared check decides.
        if (o.ports.streamPaths.size() > 1 && ! o.flash.all)
            SharedOptions::checkOneStream (o.ports);

        SharedOptions::checkSimulation (o.simulation);
        // Only stored at this point. runTool calls it after parsing, once JUCE and its message
        // loop are up, and passes in the finished options.
        o.run = [] (const CliOptions& c, const std::atomic<bool>& interrupted) { return flash (c.path, c.flash, c.ports, c.simulation, c.output, interrupted); };
    });
}
