#include "bench/Resources.h"

#include <algorithm>
#include <vector>

#if JUCE_WINDOWS

long Resources::consolePeakKiB (const juce::File&, juce::int64, int, juce::String& problem)
{
    problem = "not measured on this platform";
    return -1;
}

long Resources::residentKiB() { return -1; }

Resources::ChecksumSeconds Resources::checksumSeconds (const juce::File&, juce::int64, int, juce::String& problem)
{
    problem = "not measured on this platform";
    return {};
}

double Resources::startUpMs (const juce::File&, int, juce::String& problem)
{
    problem = "not measured on this platform";
    return -1.0;
}

#else

#include <csignal>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

pid_t spawn (const juce::StringArray& args)
{
    std::vector<std::string> strings;

    for (auto& a : args)
        strings.push_back (a.toStdString());

    std::vector<char*> argv;

    for (auto& s : strings)
        argv.push_back (s.data());

    argv.push_back (nullptr);

    // Quiet children: their output is not what is measured.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, 2, "/dev/null", O_WRONLY, 0);

    pid_t pid = -1;

    if (posix_spawn (&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;

    posix_spawn_file_actions_destroy (&actions);
    return pid;
}

// A memory figure, in KiB, from /proc/PROCESS/status ("self" or a pid):
// VmRSS now, VmHWM the peak. -1 when there is none (the process has gone).
long statusKiB (const juce::String& process, const juce::String& field)
{
    const auto status = juce::File ("/proc/" + process + "/status").loadFileAsString();

    for (auto& line : juce::StringArray::fromLines (status))
        if (line.startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return -1;
}

void stop (pid_t pid)
{
    ::kill (pid, SIGINT);

    for (int i = 0; i < 100; ++i)
    {
        if (::waitpid (pid, nullptr, WNOHANG) == pid)
            return;

        juce::Thread::sleep (50);
    }

    ::kill (pid, SIGKILL);
    ::waitpid (pid, nullptr, 0);
}
} // namespace

long Resources::consolePeakKiB (const juce::File& cli, juce::int64 imageSize, int units, juce::String& problem)
{
    if (! cli.existsAsFile())
    {
        problem = "no " + cli.getFullPathName();
        return -1;
    }

    juce::TemporaryFile image (".bin");

    // Sparse: the image costs no disk, and reads as zeros.
    if (! image.getFile().create() || ::truncate (image.getFile().getFullPathName().toRawUTF8(), imageSize) != 0)
    {
        problem = "cannot make the image";
        return -1;
    }

    // A device on a socket of its own for each unit.
    std::vector<std::unique_ptr<juce::TemporaryFile>> sockets;
    std::vector<pid_t> devices;
    juce::StringArray args { cli.getFullPathName(), "flash", "-q" };

    if (units > 1)
        args.add ("--all");

    for (int k = 0; k < units; ++k)
    {
        sockets.push_back (std::make_unique<juce::TemporaryFile> (".sock"));
        const auto path = sockets.back()->getFile().getFullPathName();
        devices.push_back (spawn ({ cli.getFullPathName(), "serve", path }));

        for (int i = 0; i < 200 && ! sockets.back()->getFile().exists(); ++i)
            juce::Thread::sleep (10);

        args.addArray ({ "--port", path });
    }

    args.add (image.getFile().getFullPathName());
    const auto flash = spawn (args);

    // The child's own high-water mark, read while it runs: the rusage of a
    // spawned child also counts the memory it shared with this process
    // before it started its program.
    int status = 0;
    long peakKiB = -1;
    bool ended = false;

    while (flash > 0 && ! ended)
    {
        peakKiB = juce::jmax (peakKiB, statusKiB (juce::String (flash), "VmHWM"));
        ended = ::waitpid (flash, &status, WNOHANG) == flash;

        if (! ended)
            juce::Thread::sleep (20);
    }

    for (auto device : devices)
        if (device > 0)
            stop (device);

    if (! ended || ! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        problem = "the flash did not succeed";
        return -1;
    }

    return peakKiB;
}

long Resources::residentKiB()
{
    return statusKiB ("self", "VmRSS");
}

Resources::ChecksumSeconds Resources::checksumSeconds (const juce::File& cli, juce::int64 size, int runs, juce::String& problem)
{
    const juce::File sha256sum ("/usr/bin/sha256sum");

    if (! cli.existsAsFile() || ! sha256sum.existsAsFile())
    {
        problem = "no " + (cli.existsAsFile() ? sha256sum : cli).getFullPathName();
        return {};
    }

    juce::TemporaryFile image (".bin"), beyond (".bin");

    {
        juce::MemoryBlock bytes ((size_t) size);
        juce::Random (7).fillBitsRandomly (bytes.getData(), bytes.getSize());

        if (! image.getFile().replaceWithData (bytes.getData(), bytes.getSize()))
        {
            problem = "cannot make the image";
            return {};
        }
    }

    // 1 GiB, sparse, with a Readme header (start address 0, text at byte 128)
    // whose text would be 2 GiB long.
    const juce::uint8 header[20] = { 'R', 'e', 'a', 'd', 'm', 'e', 0, 0, 0, 0, 0, 0, 128, 0, 0, 0, 0xff, 0xff, 0xff, 0x7f };

    if (! beyond.getFile().replaceWithData (header, sizeof (header)) || ::truncate (beyond.getFile().getFullPathName().toRawUTF8(), (off_t) 1 << 30) != 0)
    {
        problem = "cannot make the 1 GiB file";
        return {};
    }

    // The median of `runs` runs of a command whose output is read whole.
    auto secondsOf = [runs] (const juce::StringArray& command, const juce::String& expected) {
        std::vector<double> times;

        for (int i = 0; i < runs; ++i)
        {
            const auto start = nowMs();
            juce::ChildProcess child;

            if (! child.start (command) || ! child.readAllProcessOutput().contains (expected))
                return -1.0;

            times.push_back ((nowMs() - start) / 1000.0);
        }

        std::sort (times.begin(), times.end());
        return times[times.size() / 2];
    };

    ChecksumSeconds result;
    result.sha256sum = secondsOf ({ sha256sum.getFullPathName(), image.getFile().getFullPathName() }, image.getFile().getFileName());
    result.inspect = secondsOf ({ cli.getFullPathName(), "inspect", image.getFile().getFullPathName() }, "SHA-256:");
    result.inspectBeyondTheProtocol = secondsOf ({ cli.getFullPathName(), "inspect", beyond.getFile().getFullPathName() }, "not computed");

    if (result.sha256sum <= 0.0 || result.inspect < 0.0 || result.inspectBeyondTheProtocol < 0.0)
        problem = "a command failed";

    return result;
}

double Resources::startUpMs (const juce::File& app, int runs, juce::String& problem)
{
    if (! app.existsAsFile() || ! juce::File ("/usr/bin/xdotool").existsAsFile())
    {
        problem = app.existsAsFile() ? juce::String ("xdotool is not installed") : "no " + app.getFullPathName();
        return -1.0;
    }

    std::vector<double> times;

    for (int run = 0; run < runs; ++run)
    {
        const auto start = nowMs();
        const auto pid = spawn ({ app.getFullPathName() });
        double shownMs = -1.0;

        // The window takes its panel's size only once the panel has been built,
        // start-up search included (JUCE maps a small empty window earlier).
        while (pid > 0 && nowMs() - start < 15000.0)
        {
            juce::ChildProcess search;

            if (search.start ("xdotool search --onlyvisible --name ^Tonflasher$ getwindowgeometry %@") && search.readAllProcessOutput().contains ("Geometry: 600x400"))
            {
                shownMs = nowMs() - start;
                break;
            }

            juce::Thread::sleep (10);
        }

        if (pid > 0)
            stop (pid);

        if (shownMs < 0.0)
        {
            problem = "the window did not show";
            return -1.0;
        }

        times.push_back (shownMs);
    }

    std::sort (times.begin(), times.end());
    return times[times.size() / 2];
}

#endif
