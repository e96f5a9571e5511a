#pragma once

#include "cli/devices/Simulators.h"
#include "cli/devices/Streams.h"
#include "cli/devices/Unit.h"
#include "cli/options/CliOptions.h"

#include <atomic>
#include <functional>
#include <mutex>
#include <optional>

/** How the command line finds its devices, for every command that talks to
    one: identify, a plain flash, each unit of flash --all, and a unit that
    comes back after it went away (--retry). It attaches what the command's
    run needs (the simulated devices, the raw streams), takes the pairs of
    ports to try (each --port stream, the pair --in and --out name, or the k-th
    input candidate with the k-th output candidate, discovery's pick first),
    opens each on a unit of its own and asks the device there to answer, again
    and again while --wait lasts. No two units hold a port: the ports a unit
    found are its own until it waits or ends.
*/
class DeviceSearch
{
public:
    DeviceSearch (const PortOptions& ports, const SimulationOptions& simulation, const OutputOptions& output);

    /** Opens the raw streams. An exit status when the command must end here
        (a stream that cannot be opened, without --wait); nothing to go on.
    */
    std::optional<int> attach();

    /** What a command looks for. */
    struct Goal
    {
        int needed = 1;             // how many candidates must answer
        bool ask = true;            // run the handshake; without it, the pair chosen is taken as it is
        bool keepSilent = false;    // keep the units whose device did not answer (identify lists them)
        bool refuseSeveral = false; // several discovery candidates are refused, not guessed among (flash)
    };

    /** A new unit for the `index`-th pair of a look, in the command's own style. */
    using UnitMaker = std::function<std::unique_ptr<Unit> (int index)>;

    /** Looks until the goal is met or --wait is up; `units` holds the pairs
        found (with keepSilent, every pair, in the order tried). An exit status
        when the command must end here, nothing found or kept; nothing to go on.
    */
    std::optional<int> find (Units& units, const Goal& goal, const UnitMaker& makeUnit, const std::atomic<bool>& interrupted);

    /** Called on a waiting unit's own thread: opens its stream anew, or looks
        for a pair of candidates no other unit holds, and asks the device there
        to answer. True, with the unit's ports set, once its own device did: a
        device that answers with another identity (another unit, another
        product) is never taken in its stead.
    */
    bool findAgain (Unit& unit);

    /** A unit that waits for its device keeps the identity it answered with
        and lets its ports go (closed here): the device may come back on them,
        or on others.
    */
    void release (Unit& unit);

    /** With no platform MIDI port at all, says why on standard error (the ALSA
        sequencer missing or refused) with the usual fix. Not for a raw stream,
        nor in JSON.
    */
    void explainMissingPorts() const;

    const Simulators& getSimulators() const { return simulators; }

private:
    /** A pair of ports to try, and how it was found. */
    struct Candidate
    {
        PortChoice ports;
        juce::String why;
        juce::String streamPath; // the stream it is, or empty
    };

    /** The pairs to try now; `outcome` and `problem` say why there are none. */
    std::vector<Candidate> candidates (PortChoice::Outcome& outcome, juce::StringArray& problem);

    /** Opens the pair on the unit's engine and says each new problem with its ports once. */
    void open (Unit& unit, const Candidate& candidate);

    /** One look: a new unit for each pair, its ports opened and (with goal.ask)
        its device asked; returns how many answered (without asking, how many
        were taken). `units` holds the ones kept, `silent` the others' ports.
    */
    int askEach (const std::vector<Candidate>& pairs, Units& units, juce::StringArray& silent, const Goal& goal, const UnitMaker& makeUnit);

    /** After the last look of flash --all: says which pairs were left alone; an
        exit status when too few answered.
    */
    std::optional<int> enoughAnswered (const Units& units, const juce::StringArray& silent, const Goal& goal) const;

    /** Says a problem on standard error, the first time it comes. */
    void sayOnce (const juce::String& problem);

    /** Runs the handshake; true when the device there is the unit's own. */
    bool answersAsItself (Unit& unit);

    bool claim (const PortChoice& pair);
    void unclaim (const PortChoice& pair);

    const PortOptions ports;
    const OutputOptions output;
    Simulators simulators;
    Streams streams;

    std::mutex lock;                // guards the two below: the command's thread and every waiting unit's
    juce::StringArray claimed;      // the port identifiers units hold
    juce::StringArray problemsSaid; // each said once
};

/** Opens the chosen ports on the engine, input first, as discovery does. */
void openPorts (MIDI_DFU& engine, const PortChoice& choice);
