// tonflasher-cli: the process set up (its standard streams, its home folder,
// its signals, its arguments as typed), then the tool's run (Tool.cpp).
#include "cli/ExitCodes.h"
#include "cli/Tool.h"
#include "cli/output/Terminal.h"
#include "rules/HomeFolder.h"
#include "rules/WriteThrough.h"

#include <juce_core/juce_core.h>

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
    {
        if (::fcntl (fd, F_GETFD) != -1 || errno != EBADF)
            continue;

        ::open ("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY); // the lowest free number: this one

        if (fd == 1)
            Terminal::outputWasClosed();
    }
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
} // namespace

int main (int argc, char* argv[])
{
    static_assert (std::atomic<bool>::is_always_lock_free, "the signal handler needs a lock-free flag");
    fillClosedStandardStreams();
    HomeFolder::settleEnvironment();
    catchInterrupts();
    WriteThrough::stopWritesWhen (interrupted);
    return runTool (argumentsOf (argc, argv), interrupted);
}
