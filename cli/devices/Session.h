#pragma once

#include "cli/devices/PortChoice.h"
#include "cli/devices/Simulators.h"
#include "cli/devices/Streams.h"
#include "cli/options/CliOptions.h"
#include "dfu/MIDI_DFU.h"

#include <atomic>
#include <optional>

/** What a command that talks to a device works with: the simulated devices
    and raw streams it attaches for its run, and how it finds one device among
    the ports, waiting for one to appear with --wait.
*/
class Session
{
public:
    /** `quiet`: the wait is not announced (--quiet, --json). */
    Session (const PortOptions& ports, const SimulationOptions& simulation, bool quiet);

    /** Opens the raw streams. An exit status when the command must end here
        (a stream that cannot be opened, without --wait); nothing to go on.
    */
    std::optional<int> attach();

    /** Chooses the ports and, when `handshake` is set, asks the device behind
        them to answer, again and again until one does or `waitSeconds` run
        out; a device being plugged in appears in the lists on its own, and a
        stream whose device went away is opened anew. With `refuseSeveral`,
        several target candidates are refused rather than guessed among. An
        exit status when the command must end here; nothing once `choice`
        holds the ports (whose device answered, when it was asked).
    */
    std::optional<int> waitForDevice (MIDI_DFU& engine, bool handshake, bool refuseSeveral, double waitSeconds,
                                      PortChoice& choice, const std::atomic<bool>& interrupted);

    Simulators simulators;
    Streams streams;

private:
    const juce::String inputSpec, outputSpec, streamPath;
    const double waitSeconds;
    const bool quiet;
};

/** Opens the chosen ports on the engine, input first, as discovery does. */
void openPorts (MIDI_DFU& engine, const PortChoice& choice);

/** With no platform MIDI port at all, says why on standard error (the ALSA
    sequencer missing or refused) with the usual fix. Not for a raw stream,
    nor in JSON.
*/
void explainMissingPorts (const PortOptions& ports, const OutputOptions& output);
