#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

extern char** environ;

/** tonflasher-cli as a child process that a test can watch line by line,
    interrupt with signals and time: what juce::ChildProcess cannot do. Its
    standard output and standard error are read separately; its standard
    output can be a terminal (a pseudo-terminal) instead of a pipe.
*/
class CliProcess
{
public:
    enum class Stdout
    {
        pipe,
        terminal
    };

    explicit CliProcess (const juce::StringArray& args, Stdout kind = Stdout::pipe)
    {
        int out[2], err[2];
        ::pipe2 (err, O_CLOEXEC);

        if (kind == Stdout::terminal)
        {
            out[0] = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt (out[0]);
            ::unlockpt (out[0]);
            out[1] = ::open (::ptsname (out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);
        }
        else
        {
            ::pipe2 (out, O_CLOEXEC);
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        posix_spawn_file_actions_adddup2 (&actions, err[1], 2);

        std::vector<std::string> strings { TONFLASHER_CLI_PATH };

        for (auto& a : args)
            strings.push_back (a.toStdString());

        std::vector<char*> argv;

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);
        spawned = posix_spawn (&pid, TONFLASHER_CLI_PATH, &actions, nullptr, argv.data(), environ) == 0;
        posix_spawn_file_actions_destroy (&actions);

        ::close (out[1]);
        ::close (err[1]);
        outFd = out[0];
        errFd = err[0];
    }

    ~CliProcess()
    {
        if (spawned && exitCode < 0)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }

        if (outFd >= 0)
            ::close (outFd);

        ::close (errFd);
    }

    /** Reads until standard output holds `text` or the time is up. */
    bool waitForOutput (const juce::String& text, int timeoutMs) { return waitUntilHolds (output, text, timeoutMs); }

    /** Reads until standard error holds `text` or the time is up. */
    bool waitForErrors (const juce::String& text, int timeoutMs) { return waitUntilHolds (errors, text, timeoutMs); }

    /** Closes this end of standard output, as a reader that has had enough does (`| head`). */
    void closeOutput()
    {
        ::close (outFd);
        outFd = -1;
        outClosed = true;
    }

    void signal (int sig) { ::kill (pid, sig); }

    /** Reads everything and waits for the exit; the exit code, or -1 when the
        process did not end in time (it is then killed).
    */
    int finish (int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (readSome (deadline)) {}

        int status = 0;

        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            if (juce::Time::getMillisecondCounterHiRes() > deadline)
                return -1;

            juce::Thread::sleep (5);
        }

        exitCode = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
        return exitCode;
    }

    juce::StringArray outputLines() const { return juce::StringArray::fromLines (output.trimEnd()); }

    juce::String lastLine() const
    {
        const auto lines = outputLines();
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }

    bool spawned = false;
    juce::String output, errors;

private:
    bool waitUntilHolds (const juce::String& read, const juce::String& text, int timeoutMs)
    {
        const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

        while (! read.contains (text))
            if (! readSome (deadline))
                return false;

        return true;
    }

    // Reads what is there from either pipe; false at the deadline or once both have ended.
    bool readSome (double deadline)
    {
        pollfd p[2] = { { outFd, POLLIN, 0 }, { errFd, POLLIN, 0 } };
        const auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0 || (outClosed && errClosed) || ::poll (p, 2, remaining) <= 0)
            return false;

        char buffer[4096];

        for (int i = 0; i < 2; ++i)
        {
            if ((p[i].revents & (POLLIN | POLLHUP)) == 0)
                continue;

            const auto n = ::read (p[i].fd, buffer, sizeof (buffer));

            // A pseudo-terminal whose other end has closed reads as EIO.
            if (n <= 0)
                (i == 0 ? outClosed : errClosed) = true;
            else
                (i == 0 ? output : errors) += juce::String::fromUTF8 (buffer, (int) n);
        }

        return true;
    }

    pid_t pid = -1;
    int outFd = -1, errFd = -1;
    bool outClosed = false, errClosed = false;
    int exitCode = -1;
};
