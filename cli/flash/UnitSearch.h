#pragma once

#include "cli/devices/Session.h"
#include "cli/flash/Unit.h"

#include <atomic>
#include <mutex>
#include <optional>

/** How flash finds the devices it writes: the one device of a plain flash
    (the ports named, or discovery's pick, never a guess among several), or
    for --all every target candidate that answers (each --port stream, or the
    k-th input candidate with the k-th output candidate, as identify pairs
    them); and, for --retry, a unit's device again once it went away. No two
    units share a port: the ports a unit found are its own until it waits or
    ends.
*/
class UnitSearch
{
public:
    UnitSearch (Session& session, const PortOptions& ports, const OutputOptions& output, bool all);

    /** Finds the units. With --wait, waits up to its seconds until `needed`
        of them answer (a plain flash's one device must answer first only
        then). An exit status when the command must end here, nothing written.
    */
    std::optional<int> find (Units& units, int needed, ConsoleFlasher::Style style, MidiTrace* trace,
                             const std::atomic<bool>& interrupted);

    /** Called on a waiting unit's own thread: opens its stream anew, or looks
        for a pair of candidates no other unit holds, and asks the device there
        to answer. True, with the unit's ports set, once one did.
    */
    bool findAgain (Unit& unit);

    /** A unit that waits for its device lets its ports go (closed here): the
        device may come back on them, or on others. Call rememberIdentity first.
    */
    void release (Unit& unit);

    /** Keeps the identity the unit's device answered with, which findAgain
        requires of a device that comes back: another one at its port (another
        unit, another product) is never written in its stead.
    */
    static void rememberIdentity (Unit& unit);

private:
    /** A pair of ports to try, and how it was found. */
    struct Candidate
    {
        PortChoice ports;
        juce::String why;
        juce::String streamPath; // the stream it is, or empty
    };

    std::optional<int> findOne (Units& units, ConsoleFlasher::Style style, MidiTrace* trace, const std::atomic<bool>& interrupted);
    std::optional<int> findEvery (Units& units, int needed, ConsoleFlasher::Style style, MidiTrace* trace, const std::atomic<bool>& interrupted);

    /** The pairs of ports to try: each stream, the named pair, or every pair of candidates. */
    std::vector<Candidate> candidates() const;

    /** Runs the handshake; true when the device there is the unit's own. */
    bool answersAsItself (Unit& unit);

    bool claim (const PortChoice& pair);
    void unclaim (const PortChoice& pair);

    Session& session;
    const PortOptions ports;
    const OutputOptions output;
    const bool all;

    std::mutex claimsLock;     // guards `claimed`: the command's thread and every waiting unit's
    juce::StringArray claimed; // the port identifiers units hold
};
