#include "bench/Resources.h"
#include "bench/Processes.h"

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

#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** The last line of `text` that is not empty. */
juce::String lastLineOf (const juce::String& text)
{
    auto lines = juce::StringArray::fromLines (text.trimEnd());
    return lines.isEmpty() ? juce::String() : lines[lines.size() - 1].trim();
}

/** Why a flash failed, from its output: the last status line of a failed
    update ("unit 7: Update Fail,time out! ...", not the board's row of it),
    else its last error line, else its last line.
*/
juce::String failureIn (const juce::String& output)
{
    const auto lines = juce::StringArray::fromLines (output);

    for (auto prefix : { "Update Fail", "tonflasher-cli: " })
        for (int i = lines.size(); --i >= 0;)
            if (lines[i].fromFirstOccurrenceOf (": ", false, false).startsWith (prefix) || lines[i].startsWith (prefix))
                return lines[i].trim();

    return lastLineOf (output);
}

/** How a child that has ended ended, from its wait status. */
juce::String endOf (int status)
{
    if (WIFEXITED (status))
        return "exit status " + juce::String (WEXITSTATUS (status));

    return WIFSIGNALED (status) ? "ended by signal " + juce::String (WTERMSIG (status)) : juce::String ("ended");
}

/** A simulated device at the socket `path`, its standard error read until it
    says it serves, which it does once it listens there: a flash started after
    this finds it. Its error line, or its ending, in `problem` when it does not
    come to serve within `limitMs`.
*/
struct Device
{
    pid_t pid = -1;
    int errors = -1; // the read end of its standard error, held until it ends

    bool start (const juce::File& cli, const juce::String& path, double limitMs, juce::String& problem)
    {
        int ends[2];

        if (::pipe2 (ends, O_CLOEXEC) != 0)
        {
            problem = "cannot make a pipe";
            return false;
        }

        pid = Processes::spawn ({ cli.getFullPathName(), "serve", path }, "/dev/null", ends[1]);
        ::close (ends[1]);
        errors = ends[0];

        if (pid < 0)
        {
            problem = "cannot start " + cli.getFullPathName();
            return false;
        }

        const auto deadline = nowMs() + limitMs;
        juce::String said;

        while (! said.contains ("serving the simulated device"))
        {
            pollfd p { errors, POLLIN, 0 };
            const auto left = (int) (deadline - nowMs());

            if (left <= 0 || ::poll (&p, 1, left) <= 0)
            {
                problem = "serve " + path + " did not listen within " + juce::String (limitMs / 1000.0, 1) + " s";
                return false;
            }

            char buffer[512];
            const auto n = ::read (errors, buffer, sizeof (buffer));

            if (n <= 0)
            {
                int status = 0;
                ::waitpid (pid, &status, 0);
                pid = -1;
                problem = "serve " + path + " ended (" + endOf (status) + "): " + lastLineOf (said);
                return false;
            }

            said += juce::String::fromUTF8 (buffer, (int) n);
        }

        return true;
    }

    ~Device()
    {
        if (pid > 0)
            Processes::stop (pid);

        if (errors >= 0)
            ::close (errors);
    }
};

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

    // A device on a socket of its own for each unit, each listening before
    // the flash starts; with several, all of them must answer (--count).
    std::vector<std::unique_ptr<juce::TemporaryFile>> sockets;
    std::vector<std::unique_ptr<Device>> devices;
    juce::StringArray args { cli.getFullPathName(), "flash", "-q" };

    if (units > 1)
        args.addArray ({ "--all", "--count", juce::String (units) });

    for (int k = 0; k < units; ++k)
    {
        sockets.push_back (std::make_unique<juce::TemporaryFile> (".sock"));
        devices.push_back (std::make_unique<Device>());
        const auto path = sockets.back()->getFile().getFullPathName();

        if (! devices.back()->start (cli, path, 10000.0, problem))
            return -1;

        args.addArray ({ "--port", path });
    }

    args.add (image.getFile().getFullPathName());

    // Its output kept, for the reason when it fails.
    juce::TemporaryFile output (".txt");
    const auto flash = Processes::spawn (args, output.getFile().getFullPathName().toRawUTF8());

    if (flash < 0)
    {
        problem = "cannot start " + cli.getFullPathName();
        return -1;
    }

    // The child's own high-water mark, read while it runs: the rusage of a
    // spawned child also counts the memory it shared with this process
    // before it started its program.
    int status = 0;
    long peakKiB = -1;

    for (;;)
    {
        peakKiB = juce::jmax (peakKiB, statusKiB (juce::String (flash), "VmHWM"));

        if (::waitpid (flash, &status, WNOHANG) == flash)
            break;

        juce::Thread::sleep (20);
    }

    devices.clear();

    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
    {
        problem = "the flash failed, " + endOf (status) + ": " + failureIn (output.getFile().loadFileAsString());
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
        const auto pid = Processes::spawn ({ app.getFullPathName() });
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
            Processes::stop (pid);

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
