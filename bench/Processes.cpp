/*
 * Starts child programs and ends them; a pid from spawn must be reaped once, either by stop or by
 * the caller's own waitpid.
 */
#include "bench/Processes.h"

#if ! JUCE_WINDOWS

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <string>
#include <vector>

extern char** environ;

pid_t Processes::spawn (const juce::StringArray& args, const char* output, int errorPipe)
{
    std::vector<std::string> strings;

    for (auto& a : args)
        strings.push_back (a.toStdString());

    // Filled only after strings is complete, since growing that vector could move the text these
    // pointers refer to.
    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, output, O_WRONLY | O_CREAT | O_TRUNC, 0644);

    // Actions run in order, so descriptor 1 is already the output file when it is copied to 2.
    if (errorPipe >= 0)
        posix_spawn_file_actions_adddup2 (&actions, errorPipe, 2);
    else
        posix_spawn_file_actions_adddup2 (&actions, 1, 2);

    pid_t pid = -1;

    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

void Processes::stop (pid_t pid)
{
    ::kill (pid, SIGINT);

    for (int i = 0; i < 100; ++i)
    {
        // Gives 0 while the child runs; 100 tries with 50 ms sleeps make the 5 s.
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
            return;

        juce::Thread::sleep (50);
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}

#endif
