#include "cli/ExitCodes.h"
#include "cli/commands/Flash.h"
#include "cli/commands/Identify.h"
#include "cli/commands/Inspect.h"
#include "cli/commands/List.h"
#include "cli/commands/Samples.h"
#include "cli/commands/Serve.h"
#include "cli/options/CommandLine.h"
#include "midi/MidiPorts.h"
#include "rules/PrintableText.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <iostream>

#if ! JUCE_WINDOWS
#include <fcntl.h>
#endif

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

    // The terminal closed under it: stopped as by Ctrl-C, with the update's record.
    sigaction (SIGHUP, &action, nullptr);

    // A reader that goes away (`| head`) must not end an update half-way:
    // writes to a closed pipe fail quietly instead, and the exit status is
    // still the update's.
    std::signal (SIGPIPE, SIG_IGN);
#endif
}

/** Opens /dev/null on standard input, output or error where whoever started
    the program left them closed (`>&-`). A closed one would be taken by the
    next file or socket opened, JUCE's message queue among them, and the
    program's lines written into that.
*/
void fillClosedStandardStreams()
{
#if ! JUCE_WINDOWS
    for (int fd = 0; fd <= 2; ++fd)
        if (::fcntl (fd, F_GETFD) == -1 && errno == EBADF)
            ::open ("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); // the lowest free number: this one
#endif
}

/** Runs the command the options name; returns its exit status. Each command
    is handed the parts of the options it uses.
*/
int runCommand (const CliOptions& o)
{
    // clang-format off
    if (o.command == "list")     return listPorts (o.ports, o.simulation, o.output);
    if (o.command == "identify") return identify (o.ports, o.simulation, o.output, interrupted);
    if (o.command == "inspect")  return inspect (o.path, o.output);
    if (o.command == "flash")    return flash (o.path, o.flash, o.ports, o.simulation, o.output, interrupted);
    if (o.command == "samples")  return writeSamples (o.path);
    if (o.command == "serve")    return serve (o.path, o.ports.baudRate, o.simulation, o.output, interrupted);
    // clang-format on

    jassertfalse; // the command line declares no other command
    return exitUsage;
}
} // namespace

int main (int argc, char* argv[])
{
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
    fillClosedStandardStreams();
    catchInterrupts();

    juce::StringArray args;

    for (int i = 1; i < argc; ++i)
        args.add (juce::String (juce::CharPointer_UTF8 (argv[i])));

    juce::String error;
    const auto options = CommandLine::parse (args, error);

    if (! options)
    {
        std::cerr << "tonflasher-cli: " << PrintableText::of (error).toStdString() << "\n"
                  << "Try 'tonflasher-cli --help' for more information." << std::endl;
        return exitUsage;
    }

    if (options->help)
    {
        std::cout << CommandLine::help().toStdString();
        return exitSuccess;
    }

    if (options->version)
    {
        std::cout << "tonflasher-cli " << TONFLASHER_VERSION << std::endl;
        return exitSuccess;
    }

    MidiPorts::routePlatformDiagnostics();
    int status = exitFailure;

    {
        // The engine's clocks run on the message loop. Every port is closed
        // by the time JUCE has shut down.
        const juce::ScopedJuceInitialiser_GUI juceInitialiser;
        status = runCommand (*options);
    }

    MidiPorts::releasePlatformService();
    return status;
}
