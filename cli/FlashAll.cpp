#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "cli/JsonLines.h"
#include "cli/Session.h"
#include "cli/UnitBoard.h"
#include "rules/PrintableText.h"
#include "rules/StartAddress.h"

#include <map>

// flash --all: one engine per unit, each with its own ports and its own
// listener (a ConsoleFlasher), all started together on one message loop.
namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** One device being flashed: its ports, its engine and listener, its record. */
struct Unit
{
    Unit (ConsoleFlasher::Style style, MidiTrace* trace)
        : console (style, trace)
    {
    }

    PortChoice ports; // the lists, with this unit's input and output chosen
    juce::String why; // how its ports were found, for the record
    juce::String device;
    std::unique_ptr<UpdateRecord> record;
    double seconds = 0.0;
    bool ended = false;
    int status = exitFailure;
    ConsoleFlasher console; // declared last: its engine stops first
};

using Units = std::vector<std::unique_ptr<Unit>>;

// "NAME [ID]" for a device whose input and output have one name (and,
// where they differ, both identifiers), else both ports in full.
juce::String portsOfRaw (const PortChoice& c)
{
    if (c.input >= c.inputs.size() || c.output >= c.outputs.size())
        return "(no port)";

    const auto& in = c.inputs.getReference (c.input);
    const auto& out = c.outputs.getReference (c.output);

    if (in.name == out.name)
        return in.name + " [" + in.identifier + (out.identifier != in.identifier ? ", " + out.identifier : juce::String()) + "]";

    return "in " + in.name + " [" + in.identifier + "], out " + out.name + " [" + out.identifier + "]";
}

// As shown: a port's name is the device's to choose.
juce::String portsOf (const PortChoice& c)
{
    return PrintableText::of (portsOfRaw (c));
}

/** The raw streams of --port, each opened once it can be. */
struct Streams
{
    /** Opens those not open yet; says once on standard error why one cannot be. */
    void openMissing (const CliOptions& o)
    {
        for (auto& path : o.streamPaths)
        {
            if (open.count (path) > 0)
                continue;

            RawMidiStream::Options streamOptions;
            streamOptions.baudRate = o.baudRate;
            juce::String error;

            // A path that appeared during --wait may name a device already open by another.
            const auto identity = RawMidiStream::deviceIdentityOf (path);

            for (auto& [other, stream] : open)
                if (identity.isNotEmpty() && RawMidiStream::deviceIdentityOf (other) == identity)
                    error = "the same device as --port " + other + ": a stream is one unit";

            if (error.isNotEmpty())
            {
                if (said.addIfNotAlreadyThere (path + ": " + error))
                    printError (path + ": " + error);
            }
            else if (auto stream = RawMidiStreamPort::open (path, streamOptions, error))
            {
                open[path] = std::move (stream);
            }
            else if (said.addIfNotAlreadyThere (path + ": " + error))
            {
                printError (path + ": " + error);
            }
        }
    }

    std::map<juce::String, std::unique_ptr<RawMidiStreamPort>> open;
    juce::StringArray said;
};

/** The pairs of ports to try: each --port stream, or the k-th input
    candidate with the k-th output candidate, as identify pairs them.
*/
std::vector<std::pair<PortChoice, juce::String>> candidatePairs (const CliOptions& o)
{
    std::vector<std::pair<PortChoice, juce::String>> pairs;
    juce::String problem;

    if (! o.streamPaths.isEmpty())
    {
        for (auto& path : o.streamPaths)
        {
            PortChoice c;

            if (PortChoice::choose (path, path, c, problem) == PortChoice::Outcome::chosen)
                pairs.push_back ({ c, "the raw MIDI stream of --port " + path });
        }

        return pairs;
    }

    PortChoice c;

    if (PortChoice::choose ({}, {}, c, problem) != PortChoice::Outcome::chosen)
        return pairs;

    const auto count = juce::jmin (c.inputCandidates.size(), c.outputCandidates.size());

    for (int k = 0; k < count; ++k)
    {
        auto pair = c;
        pair.input = c.inputCandidates[k];
        pair.output = c.outputCandidates[k];
        pairs.push_back ({ pair, "flash --all: target candidate pair " + juce::String (k + 1) + " of " + juce::String (count) });
    }

    return pairs;
}

/** One look for units: every pair whose device answers the handshake. The
    pairs that do not answer are put into `silent`, described.
*/
Units findUnits (const CliOptions& o, ConsoleFlasher::Style style, MidiTrace* trace, juce::StringArray& silent,
                 juce::StringArray& portProblems)
{
    Units units;
    silent.clear();

    for (auto& [pair, why] : candidatePairs (o))
    {
        auto unit = std::make_unique<Unit> (style, trace);
        unit->console.printDeviceReports = false;
        unit->ports = pair;
        unit->why = why;
        openPorts (unit->console.engine, pair);

        if (const auto problem = unit->console.engine.portOpenProblem(); problem.isNotEmpty())
            portProblems.addIfNotAlreadyThere (problem);

        if (! pair.inputs.isEmpty() && unit->console.engine.detectTargetDevice (300) == 0)
        {
            unit->device = unit->console.lastTargetDevice();
            units.push_back (std::move (unit));
        }
        else
        {
            silent.add (portsOf (pair));
        }
    }

    return units;
}

/** Finds the units, waiting with --wait until --count of them (or one) answer.
    An exit status when the command must end here.
*/
std::optional<int> waitForUnits (const CliOptions& o, ConsoleFlasher::Style style, MidiTrace* trace, Streams& streams,
                                 Units& units, const std::atomic<bool>& interrupted)
{
    const auto needed = juce::jmax (1, o.unitCount);
    const auto deadline = nowMs() + o.waitSeconds * 1000.0;
    juce::StringArray silent, portProblems, said;
    bool announced = false;

    for (;;)
    {
        streams.openMissing (o);
        units = findUnits (o, style, trace, silent, portProblems);

        for (auto& problem : portProblems)
            if (said.addIfNotAlreadyThere (problem))
                for (auto& line : juce::StringArray::fromLines (problem))
                    printError (line);

        if ((int) units.size() >= needed || nowMs() >= deadline)
            break;

        if (interrupted)
            return exitInterrupted;

        if (! announced && o.output != CliOptions::Output::quiet && o.output != CliOptions::Output::json)
        {
            printError ("waiting up to " + juce::String (o.waitSeconds) + " s for " + juce::String (needed) + " target device" + (needed > 1 ? "s" : ""));
            announced = true;
        }

        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (50);
    }

    for (auto& ports : silent)
        printError (ports + ": " + MIDI_DFU::noTargetDeviceText() + " It is left alone.");

    if (units.empty())
    {
        printError ("no target device answered");
        explainMissingPorts (o);
        return exitNoDevice;
    }

    if ((int) units.size() < needed)
    {
        printError (juce::String (units.size()) + " of the " + juce::String (needed) + " units --count asks for answered; nothing was written");
        return exitNoDevice;
    }

    return {};
}

std::vector<UnitBoard::Row> rowsOf (const Units& units, double startMs)
{
    std::vector<UnitBoard::Row> rows;

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& u = *units[i];
        UnitBoard::Row row;
        row.unit = (int) i + 1;
        row.device = u.device;
        row.ports = portsOf (u.ports);
        row.report = u.console.lastReport();
        row.statusLine = u.console.lastStatusLine();
        row.started = row.statusLine.isNotEmpty();
        row.ended = u.ended;
        row.seconds = u.ended ? u.seconds : (nowMs() - startMs) / 1000.0;
        rows.push_back (row);
    }

    return rows;
}

// --dump-flash PATH with several units: PATH's name with "-N" for unit N.
juce::File dumpFileFor (const CliOptions& o, int unit)
{
    const auto path = fileFromArgument (o.dumpFlashPath);
    return path.getSiblingFile (path.getFileNameWithoutExtension() + "-" + juce::String (unit) + path.getFileExtension());
}
} // namespace

int flashAll (const CliOptions& o, const std::atomic<bool>& interrupted)
{
    const auto file = fileFromArgument (o.file);

    if (! file.exists())
    {
        printError (o.file + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    // The session attaches the simulated devices; the streams are opened here, one unit each.
    auto simulatedOnly = o;
    simulatedOnly.streamPath = {};
    simulatedOnly.streamPaths.clear();
    Session session (simulatedOnly);

    if (const auto status = session.attach())
        return *status;

    const auto style = styleFor (o);
    const bool board = style == ConsoleFlasher::Style::terminal;
    MidiTrace trace (o.output == CliOptions::Output::json);
    Streams streams;
    Units units;

    // On a terminal the board draws every unit; their own flashers print nothing.
    if (const auto status = waitForUnits (o, board ? ConsoleFlasher::Style::none : style, o.trace ? &trace : nullptr,
                                          streams, units, interrupted))
        return *status;

    // Inspected once, as the updates begin: every unit gets the same image at
    // the same address, sent from one copy that the first unit reads.
    const auto info = inspectForUpdate (o, file);
    const auto address = startAddressFor (o, info);
    const auto image = std::make_shared<FirmwareImage> (file, info);

    std::vector<MIDI_DFU*> engines;

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& u = *units[i];
        const auto number = (int) i + 1;
        u.console.unit = number;
        u.console.printDeviceReports = ! board;
        u.record = std::make_unique<UpdateRecord> ("tonflasher-cli");
        u.record->addLine ("Unit " + juce::String (number) + " of " + juce::String (units.size()) + " (flash --all)");
        u.record->setPorts (u.ports.inputs, u.ports.outputs, u.ports.input, u.ports.output, u.why);
        u.record->setImage (image, info, address);
        u.console.setRecord (u.record.get());
        engines.push_back (&u.console.engine);

        if (o.output == CliOptions::Output::json)
            u.console.printJson (JsonLines::object ({ { "event", "unit" }, { "name", u.device }, { "ports", portsOf (u.ports) } }));
        else if (style != ConsoleFlasher::Style::quiet && ! board)
            JsonLines::write (("unit " + juce::String (number) + ": " + u.device + "  " + portsOf (u.ports) + "\n").toStdString());
    }

    UnitBoard drawn;
    const auto startMs = nowMs();
    double lastDrawMs = 0.0;

    const auto results = MIDI_DFU::runUpdates (
        engines, address, image, [&interrupted] { return interrupted.load(); }, [&] {
            for (auto& u : units)
            {
                if (! u->ended && ! u->console.engine.isUpdateRunning())
                {
                    u->ended = true;
                    u->seconds = (nowMs() - startMs) / 1000.0;
                }
            }

            if (board && nowMs() - lastDrawMs >= 100.0)
            {
                drawn.draw (rowsOf (units, startMs));
                lastDrawMs = nowMs();
            } });

    // Every unit has its status; the command's is the first failure's, in list order.
    int status = exitSuccess;

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& u = *units[i];
        u.ended = true;
        u.status = exitStatusFor (results[i]);

        if (o.dumpFlashPath.isNotEmpty())
        {
            const auto* simulator = session.flashedSimulator (u.ports);
            const auto dump = dumpFileFor (o, (int) i + 1);

            if (simulator == nullptr || ! dumpFlash (*simulator, dump))
            {
                printError ("cannot write " + dump.getFullPathName());
                u.status = u.status == exitSuccess ? exitFailure : u.status;
            }
        }

        if (status == exitSuccess)
            status = u.status;
    }

    const auto rows = rowsOf (units, startMs);

    if (board)
        drawn.draw (rows);

    for (size_t i = 0; i < units.size(); ++i)
    {
        auto& u = *units[i];

        if (o.output == CliOptions::Output::json)
            u.console.printJson (JsonLines::object ({ { "event", "result" },
                                                      { "success", results[i] == MIDI_DFU::UpdateResult::success },
                                                      { "exitStatus", u.status },
                                                      { "status", u.console.lastStatusLine() },
                                                      { "address", StartAddress::format (address) },
                                                      { "seconds", juce::String (rows[i].seconds, 3).getDoubleValue() } }));

        if (u.console.lastReport().deviceWentAway)
            printError ("unit " + juce::String (i + 1) + ": the device went away during the update: its MIDI port is no longer listed");
    }

    if (o.output != CliOptions::Output::json)
        JsonLines::write (("\n" + UnitBoard::summary (rows)).toStdString());

    for (auto& u : units)
    {
        u->console.setRecord (nullptr);
        u->record->setExitStatus (u->status);

        keepRecord (o, *u->record, u->status, "unit " + juce::String (u->console.unit) + ": ");
    }

    return status;
}
