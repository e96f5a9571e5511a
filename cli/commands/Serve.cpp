#include "cli/commands/Serve.h"
#include "cli/ExitCodes.h"
#include "cli/devices/Simulators.h"
#include "cli/output/MidiTrace.h"
#include "dfu/MIDI_DFU.h"
#include "sim/StreamLink.h"

#include <iostream>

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
    std::unique_ptr<DeviceLink> inner;
    MidiTrace& trace;
};
} // namespace

int serve (const juce::String& path, int baudRate, const SimulationOptions& simulation, const OutputOptions& output,
           const std::atomic<bool>& interrupted)
{
    RawMidiStream::Options options;
    options.baudRate = baudRate;
    juce::String error;
    auto streamLink = StreamLink::create (path, options, error);

    if (streamLink == nullptr)
    {
        std::cerr << "tonflasher-cli: " << path.toStdString() << ": " << error.toStdString() << std::endl;
        return exitFailure;
    }

    auto* stream = streamLink.get();
    MidiTrace trace (output.style == OutputOptions::Style::json);
    std::unique_ptr<DeviceLink> link = std::move (streamLink);

    if (output.trace)
        link = std::make_unique<TracedLink> (std::move (link), trace);

    SimulatedDevice device (simulation.settings, std::move (link));
    device.setFaults (simulation.faults);

    const auto name = MIDI_DFU::displayNameFor (simulation.settings.identity.data());
    std::cerr << "tonflasher-cli: serving the simulated device " << name.toStdString() << " on "
              << path.toStdString() << " until Ctrl-C" << std::endl;

    // Says when the stream comes and goes: a gadget unbound and bound again, a host connecting.
    bool open = false;
    juce::String lastError;

    while (! interrupted)
    {
        juce::Thread::sleep (50);

        if (stream->isStreamOpen() != open)
        {
            open = ! open;
            std::cerr << "tonflasher-cli: " << (open ? "stream open" : "stream closed") << std::endl;
        }

        if (const auto e = stream->lastOpenError(); e != lastError)
        {
            lastError = e;

            if (e.isNotEmpty())
                std::cerr << "tonflasher-cli: waiting for " << path.toStdString() << ": " << e.toStdString() << std::endl;
        }
    }

    device.unplug();
    std::cerr << "tonflasher-cli: " << device.getMessageCount() << " messages, "
              << (juce::int64) device.writtenWordCount() << " words written" << std::endl;

    if (simulation.dumpFlashPath.isNotEmpty() && ! dumpFlash (device, fileFromArgument (simulation.dumpFlashPath)))
    {
        std::cerr << "tonflasher-cli: cannot write " << simulation.dumpFlashPath.toStdString() << std::endl;
        return exitFailure;
    }

    return exitSuccess;
}
