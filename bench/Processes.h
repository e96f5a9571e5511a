#pragma once

#include <juce_core/juce_core.h>

#if ! JUCE_WINDOWS

#include <sys/types.h>

/** The programs the benchmark measures from outside: the CLI, the demo, and
    this program itself in one of its window modes. POSIX only.
*/
namespace Processes
{
/** Starts a program with its standard output and error written to `output`
    (by default nowhere), or with its standard error on `errorPipe` when that
    is given. -1 when it cannot be started.
*/
pid_t spawn (const juce::StringArray& args, const char* output = "/dev/null", int errorPipe = -1);

/** Asks the program to end (SIGINT), waits up to 5 s, then kills it. */
void stop (pid_t pid);
}

#endif
