#include "cli/devices/Session.h"
#include "cli/ExitCodes.h"
#include "cli/output/Messages.h"

namespace
{
// The exit status for a choice that failed, after saying why.
int exitStatusFor (PortChoice::Outcome outcome, const juce::StringArray& problem)
{
    printError (problem);
    return outcome == PortChoice::Outcome::ambiguous ? exitUsage : exitNoDevice;
}
} // namespace

Session::Session (const PortOptions& ports, const SimulationOptions& simulation, bool quietWait)
    : simulators (simulation)
    , streams (ports.streamPaths, ports.baudRate)
    , inputSpec (ports.streamPath().isNotEmpty() ? ports.streamPath() : ports.inputPort)
    , outputSpec (ports.streamPath().isNotEmpty() ? ports.streamPath() : ports.outputPort)
    , streamPath (ports.streamPath())
    , waitSeconds (ports.waitSeconds)
    , quiet (quietWait)
{
}

std::optional<int> Session::attach()
{
    // The streams' ports are named and identified by their paths. With --wait a
    // stream that is not there yet is tried again, as a device is.
    if (waitSeconds > 0.0 || streams.openMissing())
        return {};

    return exitNoDevice;
}

std::optional<int> Session::waitForDevice (MIDI_DFU& engine, bool handshake, bool refuseSeveral, double seconds,
                                           PortChoice& choice, const std::atomic<bool>& interrupted)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + seconds * 1000.0;
    bool announced = false;
    juce::StringArray lastPortProblem;

    for (;;)
    {
        juce::StringArray problem;
        juce::String streamProblem;
        auto outcome = PortChoice::Outcome::noSuchPort;

        // A stream whose other end went away is closed and opened anew: the
        // device (a gadget bound again, a server back) may be there again.
        if (streamPath.isNotEmpty())
            engine.closeDevices();

        if (streamPath.isNotEmpty() && ! streams.reopenIfGone (streamPath, streamProblem))
            problem = { streamPath + ": " + streamProblem };
        else
            outcome = PortChoice::choose (inputSpec, outputSpec, choice, problem);

        if (outcome == PortChoice::Outcome::ambiguous)
            return exitStatusFor (outcome, problem);

        if (outcome == PortChoice::Outcome::chosen && refuseSeveral && choice.discoveryHadSeveral())
        {
            printError ("more than one target device candidate; flash does not guess which one to write:");
            printError (choice.describeCandidates());
            return exitUsage;
        }

        if (outcome == PortChoice::Outcome::chosen)
        {
            openPorts (engine, choice);

            // Said once for each new problem, not at every try of a wait.
            const auto portProblem = engine.portOpenProblems();

            if (portProblem != lastPortProblem)
                printError (portProblem);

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

        if (! announced && ! quiet)
        {
            printError ("waiting up to " + juce::String (seconds) + " s for a target device");
            announced = true;
        }

        for (int i = 0; i < 5 && ! interrupted; ++i)
            juce::Thread::sleep (50);
    }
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

void explainMissingPorts (const PortOptions& ports, const OutputOptions& output)
{
    if (ports.streamPath().isNotEmpty() || output.style == OutputOptions::Style::json)
        return;

    if (MidiPorts::getPlatformInputDevices().isEmpty() && MidiPorts::getPlatformOutputDevices().isEmpty())
        if (const auto problem = MidiPorts::platformServiceProblem(); problem.isNotEmpty())
            printError (problem);
}
