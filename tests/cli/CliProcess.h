#pragma once

#include <juce_core/juce_core.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/ioctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <optional>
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

    /** How to start it, for a test that needs more than its arguments. */
    struct Launch
    {
        std::vector<std::string> args; // as bytes: any byte string a shell can pass
        Stdout kind = Stdout::pipe;
        std::vector<std::pair<std::string, std::optional<std::string>>> environment; // set, or unset for none
        std::string folder;                                                          // its working folder; empty: this one's
        std::string stdoutPath;                                                      // standard output into this file instead
        unsigned short columns = 0;                                                  // a terminal's width; 0: the default
    };

    explicit CliProcess (const juce::StringArray& args, Stdout kind = Stdout::pipe)
        : CliProcess (launchOf (args, kind))
    {}

    explicit CliProcess (const Launch& launch)
    {
        int out[2], err[2];
        ::pipe2 (err, O_CLOEXEC);

        if (launch.kind == Stdout::terminal)
        {
            out[0] = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
            ::grantpt (out[0]);
            ::unlockpt (out[0]);
            out[1] = ::open (::ptsname (out[0]), O_RDWR | O_NOCTTY | O_CLOEXEC);

            if (launch.columns > 0)
            {
                winsize size {};
                size.ws_row = 24;
                size.ws_col = launch.columns;
                ::ioctl (out[1], TIOCSWINSZ, &size);
            }
        }
        else
        {
            ::pipe2 (out, O_CLOEXEC);
        }

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);

        if (launch.stdoutPath.empty())
            posix_spawn_file_actions_adddup2 (&actions, out[1], 1);
        else
            posix_spawn_file_actions_addopen (&actions, 1, launch.stdoutPath.c_str(), O_WRONLY, 0);

        posix_spawn_file_actions_adddup2 (&actions, err[1], 2);

        if (! launch.folder.empty())
            posix_spawn_file_actions_addchdir_np (&actions, launch.folder.c_str());

        std::vector<std::string> strings { TONFLASHER_CLI_PATH };
        strings.insert (strings.end(), launch.args.begin(), launch.args.end());

        std::vector<char*> argv;

        for (auto& s : strings)
            argv.push_back (s.data());

        argv.push_back (nullptr);

        // This process's environment, with the launch's changes.
        std::vector<std::string> variables;

        for (auto** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto name = entry.substr (0, entry.find ('='));
            bool changed = false;

            for (auto& change : launch.environment)
                changed = changed || change.first == name;

            if (! changed)
                variables.push_back (entry);
        }

        for (auto& change : launch.environment)
            if (change.second)
                variables.push_back (change.first + "=" + *change.second);

        std::vector<char*> envp;

        for (auto& v : variables)
            envp.push_back (v.data());

        envp.push_back (nullptr);
        spawned = posix_spawn (&pid, TONFLASHER_CLI_PATH, &actions, nullptr, argv.data(), envp.data()) == 0;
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
    static Launch launchOf (const juce::StringArray& args, Stdout kind)
    {
        Launch launch;
        launch.kind = kind;

        for (auto& a : args)
            launch.args.push_back (a.toStdString());

        return launch;
    }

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
