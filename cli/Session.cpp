#include "cli/Session.h"
#include "cli/ExitCodes.h"
#include "midi/VirtualMidiPorts.h"

#include <iostream>

#if JUCE_WINDOWS
#include <io.h>
#define isatty _isatty
#else
#include <unistd.h>
#endif

namespace
{
bool quietOrJson (const CliOptions& o)
{
    return o.output == CliOptions::Output::quiet || o.output == CliOptions::Output::json;
}

// The exit status for a choice that failed, after saying why.
int exitStatusFor (PortChoice::Outcome outcome, const juce::String& problem)
{
    printError (problem);
    return outcome == PortChoice::Outcome::ambiguous ? exitUsage : exitNoDevice;
}
} // namespace

void printError (const juce::String& text)
{
    std::cerr << "tonflasher-cli: " << text.toStdString() << std::endl;
}

Session::Session (const CliOptions& o)
    : options (o)
    , inputSpec (o.inputPort)
    , outputSpec (o.outputPort)
{
}

std::optional<int> Session::attach()
{
    const auto& o = options;

    if (o.simulate)
    {
        for (int k = 0; k < o.simDevices; ++k)
        {
            simulators.push_back (std::make_unique<SimulatedDevice> (o.simSettings.numbered (k)));

            // --sim-faults-on N: only the N-th device misbehaves.
            if (o.simFaultsOn == 0 || o.simFaultsOn == k + 1)
                simulators.back()->setFaults (o.simFaults);

            // --sim-busy: listed, but held by "another program" for this run.
            if (o.simBusy)
                for (auto& identifier : { simulators.back()->getSettings().inputIdentifier, simulators.back()->getSettings().outputIdentifier })
                    VirtualMidiPorts::setHeldElsewhere (identifier, true);
        }
    }

    if (o.streamPath.isNotEmpty())
    {
        // The stream's ports are named and identified by its path. With --wait
        // a stream that is not there yet is tried again, as a device is.
        inputSpec = outputSpec = o.streamPath;

        if (! openStream() && o.waitSeconds <= 0.0)
        {
            printError (o.streamPath + ": " + streamError);
            return exitNoDevice;
        }
    }

    return {};
}

bool Session::openStream()
{
    RawMidiStream::Options streamOptions;
    streamOptions.baudRate = options.baudRate;
    stream = RawMidiStreamPort::open (options.streamPath, streamOptions, streamError);
    return stream != nullptr;
}

std::optional<int> Session::waitForDevice (MIDI_DFU& engine, bool handshake, bool refuseSeveral, double waitSeconds,
                                           PortChoice& choice, const std::atomic<bool>& interrupted)
{
    const auto& o = options;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + waitSeconds * 1000.0;
    bool announced = false;
    juce::String lastPortProblem;

    for (;;)
    {
        juce::String problem;
        auto outcome = PortChoice::Outcome::noSuchPort;

        // A stream whose other end went away is closed and opened anew: the
        // device (a gadget bound again, a server back) may be there again.
        if (stream != nullptr && ! stream->getStream().isConnected())
        {
            engine.closeDevices();
            stream.reset();
        }

        if (o.streamPath.isNotEmpty() && stream == nullptr && ! openStream())
            problem = o.streamPath + ": " + streamError;
        else
            outcome = PortChoice::choose (inputSpec, outputSpec, choice, problem);

        if (outcome == PortChoice::Outcome::ambiguous)
            return exitStatusFor (outcome, problem);

        if (outcome == PortChoice::Outcome::chosen && refuseSeveral && choice.discoveryHadSeveral())
        {
            printError ("more than one target device candidate; flash does not guess which one to write:\n" + choice.describeCandidates());
            return exitUsage;
        }

        if (outcome == PortChoice::Outcome::chosen)
        {
            openPorts (engine, choice);

            // Said once for each new problem, not at every try of a wait.
            const auto portProblem = engine.portOpenProblem();

            if (portProblem.isNotEmpty() && portProblem != lastPortProblem)
                for (auto& line : juce::StringArray::fromLines (portProblem))
                    printError (line);

            lastPortProblem = portProblem;

            if (! handshake || (! choice.inputs.isEmpty() && engine.detectTargetDevice (300) == 0))
                return {};
        }

        if (interrupted)
            return exitInterrupted;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            if (outcome != PortChoice::Outcome::chosen)
                return exitStatusFor (outcome, problem);

            return {}; // the caller reports that no device answered
        }

        if (! announced && ! quietOrJson (o))
        {
            std::cerr << "tonflasher-cli: waiting up to " << juce::String (waitSeconds).toStdString()
                      << " s for a target device" << std::endl;
            announced = true;
        }

        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (50);
    }
}

const SimulatedDevice* Session::flashedSimulator (const PortChoice& choice) const
{
    for (auto& s : simulators)
        if (choice.output < choice.outputs.size() && choice.outputs[choice.output].identifier == s->getSettings().outputIdentifier)
            return s.get();

    return nullptr;
}

void openPorts (MIDI_DFU& engine, const PortChoice& choice)
{
    engine.closeDevices();

    // As discovery does: input first; a position past the list's end opens nothing.
    if (choice.input < choice.inputs.size())
        engine.openInputDevice (choice.input);

    if (choice.output < choice.outputs.size())
        engine.openOutputDevice (choice.output);
}

ConsoleFlasher::Style styleFor (const CliOptions& o)
{
    switch (o.output)
    {
        // clang-format off
        case CliOptions::Output::json:      return ConsoleFlasher::Style::json;
        case CliOptions::Output::quiet:     return ConsoleFlasher::Style::quiet;
        case CliOptions::Output::verbose:   return ConsoleFlasher::Style::verbose;
        case CliOptions::Output::automatic: break;
            // clang-format on
    }

    return isatty (1) ? ConsoleFlasher::Style::terminal : ConsoleFlasher::Style::log;
}

void explainMissingPorts (const CliOptions& o)
{
    if (o.streamPath.isNotEmpty() || o.output == CliOptions::Output::json)
        return;

    if (MidiPorts::getPlatformInputDevices().isEmpty() && MidiPorts::getPlatformOutputDevices().isEmpty())
        if (const auto problem = MidiPorts::platformServiceProblem(); problem.isNotEmpty())
            printError (problem);
}
