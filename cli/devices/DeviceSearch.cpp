#include "cli/devices/DeviceSearch.h"
#include "cli/output/Messages.h"
#include "rules/Clock.h"

#include <algorithm>

namespace
{
/** The identity the engine's latest answered handshake gave. */
std::array<juce::uint8, MIDI_DFU::identitySize> identityOf (const MIDI_DFU& engine)
{
    std::array<juce::uint8, MIDI_DFU::identitySize> identity {};

    for (size_t i = 0; i < identity.size(); ++i)
        identity[i] = engine.answeredIdentity[i].load();

    return identity;
}

juce::StringArray identifiersOf (const PortChoice& c)
{
    juce::StringArray ids;

    if (c.input < c.inputs.size())
        ids.add (c.inputs.getReference (c.input).identifier);

    if (c.output < c.outputs.size())
        ids.add (c.outputs.getReference (c.output).identifier);

    return ids;
}

bool choosesAPort (const PortChoice& c)
{
    return c.input < c.inputs.size() || c.output < c.outputs.size();
}
} // namespace

DeviceSearch::DeviceSearch (const PortOptions& p, const SimulationOptions& simulation, const OutputOptions& o)
    : ports (p)
    , output (o)
    , simulators (simulation)
    , streams (p.streamPaths, p.baudRate)
{
}

std::optional<int> DeviceSearch::attach()
{
    // The streams' ports are named and identified by their paths. With --wait a
    // stream that is not there yet is tried again, as a device is.
    if (ports.waitSeconds > 0.0 || streams.openMissing())
        return {};

    for (auto& path : ports.streamPaths)
        if (const auto problem = streams.problemWith (path); problem.isNotEmpty())
            sayOnce (path + ": " + problem);

    return exitNoDevice;
}

std::vector<DeviceSearch::Candidate> DeviceSearch::candidates (PortChoice::Outcome& outcome, juce::StringArray& problem)
{
    std::vector<Candidate> pairs;
    problem.clear();

    // Each stream, opened anew when its other end went away (a gadget bound
    // again, a server back): the device may be there again.
    if (! ports.streamPaths.isEmpty())
    {
        outcome = PortChoice::Outcome::noSuchPort;

        for (auto& path : ports.streamPaths)
        {
            juce::String streamProblem;
            juce::StringArray choiceProblem;
            PortChoice c;

            if (! streams.reopenIfGone (path, streamProblem))
            {
                problem.add (path + ": " + streamProblem);
                sayOnce (problem.strings.getLast());
                continue;
            }

            if (PortChoice::choose (path, path, c, choiceProblem) == PortChoice::Outcome::chosen)
            {
                outcome = PortChoice::Outcome::chosen;
                pairs.push_back ({ c, "the raw MIDI stream of --port " + path, path });
                continue;
            }

            // Its port left the lists between opening and choosing: the stream
            // ended at once (/dev/null, a peer that closes on connection).
            problem.add (path + ": the stream ended as soon as it was opened");
            sayOnce (problem.strings.getLast());
        }

        return pairs;
    }

    PortChoice c;
    outcome = PortChoice::choose (ports.inputPort, ports.outputPort, c, problem);

    if (outcome != PortChoice::Outcome::chosen)
        return pairs;

    if (! (c.inputDiscovered && c.outputDiscovered))
    {
        pairs.push_back ({ c, "named by --in and --out", {} });
        return pairs;
    }

    // Discovery's pick first; with none, the pair of nothing, whose handshake says so.
    const auto count = juce::jmin (c.inputCandidates.size(), c.outputCandidates.size());

    if (count == 0)
        pairs.push_back ({ c, "discovery: no target candidate", {} });

    for (int k = 0; k < count; ++k)
    {
        auto pair = c;
        pair.input = c.inputCandidates[k];
        pair.output = c.outputCandidates[k];
        pairs.push_back ({ pair, count == 1 ? juce::String ("discovery: the first target candidates") : "discovery: target candidate pair " + juce::String (k + 1) + " of " + juce::String (count), {} });
    }

    return pairs;
}

void DeviceSearch::open (Unit& unit, const Candidate& candidate)
{
    unit.ports = candidate.ports;
    unit.why = candidate.why;
    unit.streamPath = candidate.streamPath;
    openPorts (unit.engine, unit.ports);

    for (auto& problem : unit.engine.portOpenProblems())
        sayOnce (problem);
}

void DeviceSearch::sayOnce (const juce::String& problem)
{
    const std::lock_guard<std::mutex> sl (lock);

    if (problemsSaid.addIfNotAlreadyThere (problem))
        printError (problem);
}

int DeviceSearch::askEach (const std::vector<Candidate>& pairs, Units& units, juce::StringArray& silent, const Goal& goal, const UnitMaker& makeUnit)
{
    units.clear();
    silent.clear();

    {
        const std::lock_guard<std::mutex> sl (lock);
        claimed.clear();
    }

    int answered = 0;

    for (auto& pair : pairs)
    {
        if (! goal.keepSilent && ! choosesAPort (pair.ports))
            continue;

        auto unit = makeUnit ((int) units.size());
        open (*unit, pair);

        if (goal.ask && ! pair.ports.inputs.isEmpty() && unit->engine.detectTargetDevice (MIDI_DFU::searchHandshakeTimeoutMs) == 0)
        {
            unit->answered = true;
            unit->device = unit->console.lastTargetDevice();
        }

        if (unit->answered || ! goal.ask)
        {
            claim (unit->ports);
            ++answered;
        }

        if (unit->answered || ! goal.ask || goal.keepSilent)
            units.push_back (std::move (unit));
        else
            silent.add (unit->portsText());
    }

    return answered;
}

std::optional<int> DeviceSearch::find (Units& units, const Goal& goal, const UnitMaker& makeUnit, const std::atomic<bool>& interrupted)
{
    const auto deadline = Clock::nowMs() + ports.waitSeconds * 1000.0;
    auto outcome = PortChoice::Outcome::noSuchPort;
    juce::StringArray problem, silent;
    bool announced = false;

    for (;;)
    {
        const auto pairs = candidates (outcome, problem);

        if (outcome == PortChoice::Outcome::ambiguous)
        {
            printError (problem);
            return exitUsage;
        }

        if (goal.refuseSeveral && ! pairs.empty() && pairs.front().ports.discoveryHadSeveral())
        {
            printError ("more than one target device candidate; flash does not guess which one to write:");
            printError (pairs.front().ports.describeCandidates());
            return exitUsage;
        }

        if (askEach (pairs, units, silent, goal, makeUnit) >= goal.needed || Clock::nowMs() >= deadline)
            break;

        if (interrupted)
            return exitInterrupted;

        if (! std::exchange (announced, true) && ! output.isQuietOrJson())
            printError ("waiting up to " + juce::String (ports.waitSeconds) + " s for " + (goal.needed > 1 ? juce::String (goal.needed) + " target devices" : juce::String ("a target device")));

        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (MIDI_DFU::presenceCheckMs / 5);
    }

    // A port named that is not there, a stream that cannot be opened: said.
    if (outcome != PortChoice::Outcome::chosen)
    {
        for (auto& line : problem)
            sayOnce (line);

        return exitNoDevice;
    }

    return goal.keepSilent ? std::nullopt : enoughAnswered (units, silent, goal);
}

std::optional<int> DeviceSearch::enoughAnswered (const Units& units, const juce::StringArray& silent, const Goal& goal) const
{
    for (auto& pair : silent)
        printError (pair + ": " + MIDI_DFU::noTargetDeviceText() + " It is left alone.");

    if (units.empty())
    {
        printError ("no target device answered");
        explainMissingPorts();
        return exitNoDevice;
    }

    if ((int) units.size() < goal.needed)
    {
        printError (juce::String (units.size()) + " of the " + juce::String (goal.needed) + " units --count asks for answered; nothing was written");
        return exitNoDevice;
    }

    return {};
}

bool DeviceSearch::findAgain (Unit& unit)
{
    auto& engine = unit.engine;

    // A stream whose other end went away is opened anew (candidates()): the
    // engine lets go of its ports on it first.
    if (unit.streamPath.isNotEmpty())
        engine.closeDevices();

    // The ports of a device plugged back in may have new names: any pair of
    // candidates that no other unit holds (a unit that has ended holds its
    // own, so its device is never written twice), and whose device answers;
    // the unit's own ports first, should they be listed again.
    auto outcome = PortChoice::Outcome::noSuchPort;
    juce::StringArray problem;
    auto pairs = candidates (outcome, problem);
    const auto own = identifiersOf (unit.ports);
    std::stable_partition (pairs.begin(), pairs.end(), [&own, &unit] (const Candidate& c) {
        return c.streamPath.isNotEmpty() ? c.streamPath == unit.streamPath : identifiersOf (c.ports) == own;
    });

    for (auto& pair : pairs)
    {
        if (unit.streamPath.isNotEmpty() && pair.streamPath != unit.streamPath)
            continue; // a unit's stream is its own

        if (! choosesAPort (pair.ports) || ! claim (pair.ports))
            continue;

        open (unit, pair);

        if (! pair.ports.inputs.isEmpty() && answersAsItself (unit))
            return true;

        engine.closeDevices();
        unclaim (pair.ports);
    }

    return false;
}

bool DeviceSearch::answersAsItself (Unit& unit)
{
    auto& engine = unit.engine;

    if (engine.detectTargetDevice (MIDI_DFU::searchHandshakeTimeoutMs) != 0)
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

void DeviceSearch::release (Unit& unit)
{
    unit.identity = identityOf (unit.engine);
    unit.engine.closeDevices();
    unclaim (unit.ports);
}

bool DeviceSearch::claim (const PortChoice& pair)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto ids = identifiersOf (pair);

    for (auto& id : ids)
        if (claimed.contains (id))
            return false;

    claimed.addArray (ids);
    return true;
}

void DeviceSearch::unclaim (const PortChoice& pair)
{
    const std::lock_guard<std::mutex> sl (lock);

    for (auto& id : identifiersOf (pair))
        claimed.removeString (id);
}

void DeviceSearch::explainMissingPorts() const
{
    if (ports.streamPath().isNotEmpty() || output.style == OutputOptions::Style::json)
        return;

    // Only when no port at all was there to answer: a simulated device that
    // stayed silent has nothing to do with the platform's MIDI service.
    if (MidiPorts::getInputDevices().isEmpty() && MidiPorts::getOutputDevices().isEmpty())
        if (const auto problem = MidiPorts::platformServiceProblem(); problem.isNotEmpty())
            printError (problem);
}

void openPorts (MIDI_DFU& engine, const PortChoice& choice)
{
    engine.closeDevices();

    // As discovery does: input first; a position past the list's end opens nothing.
    if (choice.input < choice.inputs.size())
        engine.openInputDevice (choice.inputs, choice.input);

    if (choice.output < choice.outputs.size())
        engine.openOutputDevice (choice.outputs, choice.output);
}
