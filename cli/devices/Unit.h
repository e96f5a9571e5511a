#pragma once

#include "cli/ExitCodes.h"
#include "cli/devices/PortChoice.h"
#include "cli/output/ConsoleReporter.h"

#include <array>
#include <memory>
#include <vector>

/** One device a command works with: the one of identify or of a plain flash,
    each candidate identify asks, each unit of flash --all. Its ports, its
    engine (owned here; its reporter, which prints what the engine says,
    only listens), its record, and how far flash has come with it. Its members
    are the command's thread's; a unit's own wait for its device (--retry)
    uses the engine and `ports` only while the unit waits.
*/
struct Unit
{
    /** `number` from 1 for a unit of several (its lines begin "unit N: "), 0 for a device of its own. */
    Unit (int number, ConsoleReporter::Style style, MidiTrace* trace);
    ~Unit();

    const int number;
    PortChoice ports;        // the lists, with this unit's input and output chosen
    juce::String streamPath; // its raw stream (--port), or empty
    juce::String why;        // how its ports were found, for the record
    bool answered = false;   // its device answered the search's handshake
    juce::String device;     // the name it answered with

    /** The identity reply of the device written, as it answered the
        handshake of its last attempt (never one that came unasked since): a
        device that comes back must give the same one (--retry).
    */
    std::array<juce::uint8, MIDI_DFU::identitySize> identity {};
    juce::StringArray strangersSeen; // other devices that answered in its place, each said once

    int attempt = 1;
    bool waiting = false;        // for its device to answer again (--retry)
    bool ended = false;          // its last attempt has ended: nothing more happens to it
    bool stoppedWaiting = false; // Ctrl-C while it waited
    double seconds = 0.0;        // from the start until it ended
    UpdateResult result = UpdateResult::notRun;
    int status = exitFailure;

    std::unique_ptr<UpdateRecord> record; // declared before the engine: it outlives every thread that feeds it
    ConsoleReporter console;
    ListenedEngine engine { console }; // declared last: its threads stop before anything above goes

    /** "NAME [ID]" for a device whose input and output have one name (and,
        where they differ, both identifiers), else both ports in full; as shown.
    */
    juce::String portsText() const;

    JUCE_DECLARE_NON_COPYABLE (Unit)
};

using Units = std::vector<std::unique_ptr<Unit>>;
