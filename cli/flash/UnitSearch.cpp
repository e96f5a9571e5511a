/*
 * Finds the devices a flash will write and finds a unit's device again after it was lost. find()
 * fills the list of units, either with one chosen by the session or with every candidate pair that
 * answers a handshake. The identifiers of ports in use are kept in `claimed` under claimsLock,
 * because findAgain runs on the threads of several waiting units at once. For a later findAgain to
 * succeed, rememberIdentity must have stored the device's identity, and release must have given up
 * the unit's ports so that they can be claimed anew.
 */
#include "cli/flash/UnitSearch.h"
#include "cli/output/Messages.h"

#include <algorithm>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// Copied byte by byte because the engine holds the identity as separate atomics. The result
// describes whichever device answered last, so call it right after a handshake.
std::array<juce::uint8, MIDI_DFU::identitySize> identityOf (const MIDI_DFU& engine)
{
    std::array<juce::uint8, MIDI_DFU::identitySize> identity {};

    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = engine.deviceIdentity[i].load();

    return identity;
}

// Gives two identifiers, input first, or fewer when an index is out of range. The order matters to
// findAgain, which compares whole lists.
juce::StringArray identifiersOf (const PortChoice& c)
{
    juce::StringArray ids;

    if (c.input < c.inputs.size())
        ids.add (c.inputs.getReference (c.input).identifier);

    if (c.output < c.outputs.size())
        ids.add (c.outputs.getReference (c.output).identifier);

    return ids;
}
} // namespace

UnitSearch::UnitSearch (Session& s, const PortOptions& p, const OutputOptions& o, bool every)
    : session (s)
    , ports (p)
    , output (o)
    , all (every)
{
}

std::optional<int> UnitSearch::find (Units& units, int needed, ConsoleFlasher::Style style, MidiTrace* trace,
                                     const std::atomic<bool>& interrupted)
{
    return all ? findEvery (units, needed, style, trace, interrupted) : findOne (units, style, trace, interrupted);
}

std::optional<int> UnitSearch::findOne (Units& units, ConsoleFlasher::Style style, MidiTrace* trace, const std::atomic<bool>& interrupted)
{
    auto unit = std::make_unique<Unit> (0, style, trace);
    unit->console.printDeviceReports = false;

    // With --wait, a device must have answered before the update begins;
    // otherwise the update's own handshake tells.
    const bool wait = ports.waitSeconds > 0.0;

    if (const auto status = session.waitForDevice (unit->console.engine, wait, true, ports.waitSeconds, unit->ports, interrupted))
        return status;

    unit->streamPath = ports.streamPath();
    // Without --wait no handshake was asked for above, so the name may stay empty until the
    // update's own.
    unit->device = unit->console.deviceAnswered() ? unit->console.lastTargetDevice() : juce::String();

    if (unit->streamPath.isNotEmpty())
        unit->why = "the raw MIDI stream of --port " + unit->streamPath;
    else if (unit->ports.inputDiscovered && unit->ports.outputDiscovered)
        unit->why = "discovery: the first target candidates";
    else
        unit->why = "named by --in and --out";

    claim (unit->ports);
    units.push_back (std::move (unit));
    return {};
}

std::optional<int> UnitSearch::findEvery (Units& units, int needed, ConsoleFlasher::Style style, MidiTrace* trace,
                                          const std::atomic<bool>& interrupted)
{
    // At least one device is waited for, even when no count was asked.
    needed = juce::jmax (1, needed);
    // Without --wait the deadline is already reached after the first look, so the loop below runs
    // once.
    const auto deadline = nowMs() + ports.waitSeconds * 1000.0;
    juce::StringArray silent, said;
    bool announced = false;

    for (;;)
    {
        session.streams.openMissing();
        // Each look starts from nothing: units, claims and the silent list are rebuilt together,
        // so a device that vanished between two looks is not kept.
        units.clear();
        silent.clear();

        {
            const std::lock_guard<std::mutex> cl (claimsLock);
            claimed.clear();
        }

        for (auto& candidate : candidates())
        {
            // Numbered by the units found so far, not by candidate: when the second of three pairs
            // is silent, the others become units 1 and 2.
            auto unit = std::make_unique<Unit> ((int) units.size() + 1, style, trace);
            const auto& pair = candidate.ports;
            unit->console.printDeviceReports = false;
            unit->ports = pair;
            unit->why = candidate.why;
            unit->streamPath = candidate.streamPath;
            openPorts (unit->console.engine, pair);

            // Said once for each problem, not at every look of a wait.
            for (auto& problem : unit->console.engine.portOpenProblems())
                if (said.addIfNotAlreadyThere (problem))
                    printError (problem);

            // A result of 0 means a device answered within 300 ms. Without an input no answer
            // could arrive, so the pair counts as silent.
            if (! pair.inputs.isEmpty() && unit->console.engine.detectTargetDevice (300) == 0)
            {
                unit->device = unit->console.lastTargetDevice();
                claim (unit->ports);
                units.push_back (std::move (unit));
            }
            else
            {
                // Only the text is kept; the unit and its engine go at the end of this turn.
                silent.add (unit->portsText());
            }
        }

        if ((int) units.size() >= needed || nowMs() >= deadline)
            break;

        if (interrupted)
            return exitInterrupted;

        if (! announced && ! output.isQuietOrJson())
        {
            printError ("waiting up to " + juce::String (ports.waitSeconds) + " s for " + juce::String (needed) + " target device" + (needed > 1 ? "s" : ""));
            announced = true;
        }

        // The pause of 5 times 50 ms is cut into slices so that Ctrl-C ends it early.
        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (50);
    }

    // These are the silent pairs of the last look alone, so a device that answered late is not
    // listed.
    for (auto& pair : silent)
        printError (pair + ": " + MIDI_DFU::noTargetDeviceText() + " It is left alone.");

    if (units.empty())
    {
        printError ("no target device answered");
        explainMissingPorts (ports, output);
        return exitNoDevice;
    }

    // All or nothing: with 3 needed and 2 found, the flash ends here before anything is written.
    if ((int) units.size() < needed)
    {
        printError (juce::String (units.size()) + " of the " + juce::String (needed) + " units --count asks for answered; nothing was written");
        return exitNoDevice;
    }

    return {};
}

// Lists the port pairs worth asking, without opening any on an engine. Streams given by path
// exclude all other ports; ports named by the user give one pair; otherwise the discovered
// candidates are paired up. The list is empty when no choice can be made.
std::vector<UnitSearch::Candidate> UnitSearch::candidates() const
{
    std::vector<Candidate> pairs;
    juce::StringArray problem;

    if (! ports.streamPaths.isEmpty())
    {
        for (auto& path : ports.streamPaths)
        {
            PortChoice c;

            // A stream is both input and output, so its path is chosen for the two. One that could
            // not be opened is passed over.
            if (session.streams.problemWith (path).isEmpty() && PortChoice::choose (path, path, c, problem) == PortChoice::Outcome::chosen)
                pairs.push_back ({ c, "the raw MIDI stream of --port " + path, path });
        }

        return pairs;
    }

    PortChoice c;

    if (PortChoice::choose (ports.inputPort, ports.outputPort, c, problem) != PortChoice::Outcome::chosen)
        return pairs;

    if (! (c.inputDiscovered && c.outputDiscovered))
    {
        pairs.push_back ({ c, "named by --in and --out", {} });
        return pairs;
    }

    // The k-th input goes with the k-th output, and those left over are dropped: 3 inputs and 2
    // outputs give 2 pairs.
    const auto count = juce::jmin (c.inputCandidates.size(), c.outputCandidates.size());

    for (int k = 0; k < count; ++k)
    {
        auto pair = c;
        pair.input = c.inputCandidates[k];
        pair.output = c.outputCandidates[k];
        pairs.push_back ({ pair, (all ? "flash --all: target candidate pair " : "target candidate pair ") + juce::String (k + 1) + " of " + juce::String (count), {} });
    }

    return pairs;
}

// Makes one look for the unit's device, on the thread of its Comeback. True leaves the engine open
// on the device's ports and `unit.ports` set to them; false leaves `unit.ports` as it was, for the
// next look to compare with.
bool UnitSearch::findAgain (Unit& unit)
{
    auto& engine = unit.console.engine;

    // A stream whose other end went away is opened anew: the device (a gadget
    // bound again, a server back) may be there again.
    if (unit.streamPath.isNotEmpty())
    {
        // reopenIfGone may destroy the port, so the engine lets go of it first. This also closes
        // what an earlier look without an answer left open.
        engine.closeDevices();
        juce::String problem;
        juce::StringArray choiceProblem;
        PortChoice pair;

        if (! session.streams.reopenIfGone (unit.streamPath, problem) || PortChoice::choose (unit.streamPath, unit.streamPath, pair, choiceProblem) != PortChoice::Outcome::chosen)
            return false;

        openPorts (engine, pair);

        if (! answersAsItself (unit))
            return false;

        unit.ports = pair;
        return true;
    }

    // The ports of a device plugged back in may have new names: any pair of
    // candidates that no other unit holds (a unit that has ended holds its
    // own, so its device is never written twice), and whose device answers;
    // the unit's own ports first, should they be listed again.
    auto pairs = candidates();
    const auto own = identifiersOf (unit.ports);
    // Stable, so the other pairs keep their order: if the unit's own is third, the order tried is
    // third, first, second.
    std::stable_partition (pairs.begin(), pairs.end(), [&own] (const Candidate& c) { return identifiersOf (c.ports) == own; });

    for (auto& candidate : pairs)
    {
        const auto& pair = candidate.ports;

        // Claimed before it is opened, so two waiting units do not question the same ports at
        // once. On success the claim is kept.
        if (! claim (pair))
            continue;

        openPorts (engine, pair);

        if (! pair.inputs.isEmpty() && answersAsItself (unit))
        {
            unit.ports = pair;
            return true;
        }

        // Closed before the claim is given up: another unit may open these ports as soon as they
        // are free.
        engine.closeDevices();
        unclaim (pair);
    }

    return false;
}

// Asks for a handshake on the ports already open and accepts the device only if its whole identity
// reply equals the stored one. A stranger is noted in the record once by name, however many looks
// find it, and the engine is closed.
bool UnitSearch::answersAsItself (Unit& unit)
{
    auto& engine = unit.console.engine;

    if (engine.detectTargetDevice (300) != 0)
        return false;

    if (identityOf (engine) == unit.identity)
        return true;

    // Another device where the unit's was: it is never written in its stead.
    const auto other = unit.console.lastTargetDevice();

    if (unit.record != nullptr && unit.strangersSeen.addIfNotAlreadyThere (other))
        unit.record->addLine ("Another device answered there, \"" + other + "\", not \"" + unit.device + "\": it is left alone");

    engine.closeDevices();
    return false;
}

// Call while the engine still holds the reply of the device being written; answersAsItself
// compares later replies with this copy.
void UnitSearch::rememberIdentity (Unit& unit)
{
    unit.identity = identityOf (unit.console.engine);
}

// Needs `unit.ports` unchanged since they were claimed, or the wrong identifiers would be freed.
void UnitSearch::release (Unit& unit)
{
    unit.console.engine.closeDevices();
    unclaim (unit.ports);
}


// Takes both ports or neither: all identifiers are checked before the first is added, under one
// lock, so two threads cannot each get half of a pair.
bool UnitSearch::claim (const PortChoice& pair)
{
    const std::lock_guard<std::mutex> cl (claimsLock);
    const auto ids = identifiersOf (pair);

    for (auto& id : ids)
        if (claimed.contains (id))
            return false;

    claimed.addArray (ids);
    return true;
}

void UnitSearch::unclaim (const PortChoice& pair)
{
    const std::lock_guard<std::mutex> cl (claimsLock);

    // removeString drops every match, so a pair whose input and output share an identifier, added
    // twice, is freed completely. Call it only for a pair this unit claimed.
    for (auto& id : identifiersOf (pair))
        claimed.removeString (id);
}
