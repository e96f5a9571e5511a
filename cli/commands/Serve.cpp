/*
 * Runs a simulated device on a raw MIDI byte stream until it is interrupted. The stream is opened
 * as a device link, wrapped in a tracing link when a trace is wanted, and handed to the simulated
 * device, which then owns the whole chain. A polling loop reports changes in the stream's state on
 * the calling thread. Once it ends, the device is unplugged, its totals are printed and its flash
 * is dumped if a path was given.
 */
#include "cli/commands/Serve.h"
#include "cli/ExitCodes.h"
#include "cli/devices/Simulators.h"
#include "cli/options/SharedOptions.h"
#include "cli/output/Messages.h"
#include "cli/output/MidiTrace.h"
#include "dfu/MIDI_DFU.h"
#include "sim/StreamLink.h"


namespace
{
/** A link that shows the device's traffic in the trace before passing it on. */
class TracedLink final : public DeviceLink
{
public:
    TracedLink (std::unique_ptr<DeviceLink> innerLink, MidiTrace& traceToUse)
        : inner (std::move (innerLink))
        , trace (traceToUse)
    {}

    void connect (Receiver receiver) override
    {
        // The receiver is captured by value because it is called long after connect() returns.
        // Tracing comes first, so a reply sent from within the receiver is shown after the message
        // that caused it.
        inner->connect ([this, receiver] (const juce::MidiMessage& m) {
            trace.message (false, m);
            receiver (m);
        });
    }

    void sendToHost (const juce::MidiMessage& message) override
    {
        trace.message (true, message);
        inner->sendToHost (message);
    }

    // clang-format off
    void plugIn() override            { inner->plugIn(); }
    void unplug() override            { inner->unplug(); }
    bool isPluggedIn() const override { return inner->isPluggedIn(); }
    // clang-format on

private:
    // Owned here, so the link that holds the lambda capturing this wrapper is destroyed along with
    // it.
    std::unique_ptr<DeviceLink> inner;
    MidiTrace& trace;
};

int serve (const juce::String& path, int baudRate, const SimulationOptions& simulation, const OutputOptions& output,
           const std::atomic<bool>& interrupted)
{
    RawMidiStream::Options options;
    options.baudRate = baudRate;
    juce::String error;
    auto streamLink = StreamLink::create (path, options, error);

    if (streamLink == nullptr)
    {
        printError (path + ": " + error);
        return exitFailure;
    }

    // Kept because ownership moves on below, while the loop still has to ask the stream for its
    // state. The pointer is valid as long as the device lives.
    auto* stream = streamLink.get();
    // Declared before the device, and so destroyed after it: the tracing link inside the device
    // refers to this object.
    MidiTrace trace (output.style == OutputOptions::Style::json);
    std::unique_ptr<DeviceLink> link = std::move (streamLink);

    if (output.trace)
        link = std::make_unique<TracedLink> (std::move (link), trace);

    SimulatedDevice device (simulation.settings, std::move (link));
    device.setFaults (simulation.faults);

    // A socket that cannot be listened at stays so: said at once, not waited on.
    if (stream->cannotListen())
    {
        device.unplug();
        printError (stream->lastOpenError());
        return exitFailure;
    }

    const auto name = MIDI_DFU::displayNameFor (simulation.settings.identity.data());
    printError ("serving the simulated device " + name + " on " + path + " until Ctrl-C");

    // Says when the stream comes and goes: a gadget unbound and bound again, a host connecting.
    bool open = false;
    juce::String lastError;

    while (! interrupted)
    {
        juce::Thread::sleep (50);

        // The state is sampled, so a stream that closes and reopens within one sleep goes
        // unreported.
        if (stream->isStreamOpen() != open)
        {
            open = ! open;
            printError (open ? "stream open" : "stream closed");
        }

        // Only a change is printed, not each poll. A cleared error is remembered as empty, so the
        // same error coming back later is said again.
        if (const auto e = stream->lastOpenError(); e != lastError)
        {
            lastError = e;

            if (e.isNotEmpty())
                printError ("waiting for " + path + ": " + e);
        }
    }

    device.unplug();
    printError (juce::String (device.getMessageCount()) + " messages, " + juce::String ((juce::int64) device.writtenWordCount()) + " words written");

    if (simulation.dumpFlashPath.isNotEmpty() && ! dumpFlash (device, fileFromArgument (simulation.dumpFlashPath)))
    {
        printError ("cannot write " + simulation.dumpFlashPath);
        return exitFailure;
    }

    // Interruption is the normal way to end here, so it counts as success and not as
    // exitInterrupted.
    return exitSuccess;
}
} // namespace

void addServeCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("serve", "be the simulated device on a raw MIDI byte stream: the device side of a USB MIDI gadget (/dev/snd/midiC*D*), a serial line, or a Unix domain socket to listen at; runs until Ctrl-C, then exits 0");
    command->footer ("tonflasher-cli serve /tmp/dfu.sock --sim-latency 1");
    SharedOptions::addArgument (*command, "PATH", o.path);
    SharedOptions::addBaud (*command, o.ports);
    SharedOptions::addOutput (*command, o.output, false, true);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::addSimulation (*command, o.simulation, false);
    SharedOptions::addDumpFlash (*command, o.simulation);
    SharedOptions::relate (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    // Parsing only stores the run. The option values are read from the argument when it is called,
    // after every option has been bound.
    command->callback ([&o] {
        o.run = [] (const CliOptions& c, const std::atomic<bool>& interrupted) { return ::serve (c.path, c.ports.baudRate, c.simulation, c.output, interrupted); };
    });
}
