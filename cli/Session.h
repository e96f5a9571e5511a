#pragma once

#include "cli/CliOptions.h"
#include "cli/ConsoleFlasher.h"
#include "cli/PortChoice.h"
#include "midi/RawMidiStreamPort.h"

#include <atomic>
#include <optional>

/** What a command of tonflasher-cli works with: the devices it attached for
    its run (simulated devices, or a raw stream), and how it finds the target
    device among the ports, waiting for one to appear with --wait. It reads
    what it needs of the options once, when it is made; they must outlive it.
*/
struct Session
{
    explicit Session (const CliOptions& options);

    /** Attaches the simulated devices or the raw stream the options ask for.
        An exit status when the command must end here; nothing to go on.
    */
    std::optional<int> attach();

    /** Chooses the ports and, when `handshake` is set, asks the device behind
        them to answer, again and again until one does or `waitSeconds` run out; a
        device being plugged in appears in the lists on its own. With
        `refuseSeveral`, several target candidates are refused rather than
        guessed among. An exit status when the command must end here; nothing
        once `choice` holds the ports (whose device answered, when it was asked).
    */
    std::optional<int> waitForDevice (MIDI_DFU& engine, bool handshake, bool refuseSeveral, double waitSeconds,
                                      PortChoice& choice, const std::atomic<bool>& interrupted);

    /** The simulated device whose output the engine writes to, or none. */
    const SimulatedDevice* flashedSimulator (const PortChoice& choice) const;

    std::vector<std::unique_ptr<SimulatedDevice>> simulators;
    std::unique_ptr<RawMidiStreamPort> stream;

private:
    bool openStream();

    const CliOptions& options;
    juce::String streamError;
    juce::String inputSpec, outputSpec;
};

/** Opens the chosen ports on the engine, input first, as discovery does. */
void openPorts (MIDI_DFU& engine, const PortChoice& choice);

/** The output style the options and standard output call for. */
ConsoleFlasher::Style styleFor (const CliOptions& options);

/** With no platform MIDI port at all, says why on standard error (the ALSA
    sequencer missing or refused) with the usual fix.
*/
void explainMissingPorts (const CliOptions& options);

void printError (const juce::String& text);
