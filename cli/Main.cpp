#include "cli/Commands.h"
#include "cli/ExitCodes.h"
#include "midi/MidiPorts.h"

#include <juce_events/juce_events.h>

#include <csignal>
#include <cstdlib>
#include <iostream>

namespace
{
std::atomic<bool> interrupted { false };

// The first Ctrl-C asks the command to stop and report; the second ends the
// program at once, whatever it is waiting for.
extern "C" void onInterrupt (int)
{
    if (interrupted.exchange (true))
        std::_Exit (exitInterrupted);
}

void catchInterrupts()
{
#if JUCE_WINDOWS
    std::signal (SIGINT, onInterrupt);
#else
    struct sigaction action
    {};
    action.sa_handler = onInterrupt;
    sigemptyset (&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: a blocking call returns at once with EINTR
    sigaction (SIGINT, &action, nullptr);
    sigaction (SIGTERM, &action, nullptr);

    // A reader that goes away (`| head`) must not end an update half-way:
    // writes to a closed pipe fail quietly instead, and the exit status is
    // still the update's.
    std::signal (SIGPIPE, SIG_IGN);
#endif
}
} // namespace

int main (int argc, char* argv[])
{
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
    catchInterrupts();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    juce::String error;
    const auto options = CliOptions::parse (args, error);

    if (! options)
    {
        std::cerr << "tonflasher-cli: " << error.toStdString() << "\n"
                  << "Try 'tonflasher-cli --help' for more information." << std::endl;
        return exitUsage;
    }

    if (options->help)
    {
        std::cout << CliOptions::usage().toStdString();
        return exitSuccess;
    }

    if (options->version)
    {
        std::cout << "tonflasher-cli " << TONFLASHER_VERSION << std::endl;
        return exitSuccess;
    }

    MidiPorts::silencePlatformDiagnostics();
    int status = exitFailure;

    {
        // The engine's clocks run on the message loop. Every port is closed
        // by the time JUCE has shut down.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        status = runCommand (*options, interrupted);
    }

    MidiPorts::releasePlatformService();
    return status;
}
