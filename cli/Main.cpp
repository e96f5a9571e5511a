#include "cli/ExitCodes.h"
#include "cli/commands/Flash.h"
#include "cli/commands/Identify.h"
#include "cli/commands/Inspect.h"
#include "cli/commands/List.h"
#include "cli/commands/Samples.h"
#include "cli/commands/Serve.h"
#include "cli/options/CommandLine.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "midi/MidiPorts.h"
#include "rules/HomeFolder.h"
#include "rules/OutsideText.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>

#if JUCE_WINDOWS
#include <windows.h>
#include <shellapi.h>
#else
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

/** The arguments as the user typed them, in UTF-8. Windows hands a program
    its arguments in the ANSI code page, where a name in Chinese is lost:
    they are read as UTF-16 instead.
*/
std::vector<std::string> argumentsOf (int argc, char* argv[])
{
    std::vector<std::string> args;

#if JUCE_WINDOWS
    juce::ignoreUnused (argc, argv);
    int count = 0;

    if (auto** wide = CommandLineToArgvW (GetCommandLineW(), &count))
    {
        for (int i = 1; i < count; ++i)
            args.push_back (juce::String (wide[i]).toStdString());

        LocalFree (wide);
    }
#else
    for (int i = 1; i < argc; ++i)
        args.emplace_back (argv[i]);
#endif

    return args;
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
    HomeFolder::settleEnvironment();
    catchInterrupts();

    // Only well-formed UTF-8 becomes text: JUCE takes it on trust.
    juce::StringArray args;
    const auto bytes = argumentsOf (argc, argv);

    for (size_t i = 0; i < bytes.size(); ++i)
    {
        if (const auto text = OutsideText::fromUtf8 (bytes[i].data(), bytes[i].size()))
        {
            args.add (*text);
            continue;
        }

        printError ("argument " + juce::String ((int) i + 1) + " is not valid UTF-8: \"" + OutsideText::withBytesVisible (bytes[i].data(), bytes[i].size()) + "\"");
        return exitUsage;
    }

    juce::String error;
    const auto options = CommandLine::parse (args, error);
    int status = exitFailure;

    if (! options)
    {
        printError (error);
        Terminal::printLine ("Try 'tonflasher-cli --help' for more information.", Terminal::Stream::error);
        return exitUsage;
    }

    if (options->help || options->version)
    {
        Terminal::write ((options->help ? CommandLine::help() : "tonflasher-cli " TONFLASHER_VERSION "\n").toStdString());
        status = exitSuccess;
    }
    else
    {
        MidiPorts::routePlatformDiagnostics();

        {
            // The engine's clocks run on the message loop. Every port is closed
            // by the time JUCE has shut down.
            const juce::ScopedJuceInitialiser_GUI juceInitialiser;
            status = runCommand (*options);
        }

        MidiPorts::releasePlatformService();
    }

    // What was printed is what the command did: lost output is a failure,
    // but for flash, whose status says what the device now holds.
    if (const auto problem = Terminal::outputProblem(); problem.isNotEmpty())
    {
        printError (problem);

        if (status == exitSuccess && options->command != "flash")
            status = exitFailure;
    }

    return status;
}
