// tonflasher-bench: flashes the simulated device through the real engine, by
// the console path and by the window path, and prints each figure against a
// bound measured in the same run; then memory, the image's checksum against
// sha256sum, start-up time, an idle window's wake-ups against a bare
// window's, and the latency sweep as CSV and an SVG chart.
// usage: tonflasher-bench [--skip-fixed-delay] [--skip-sweep] [--out DIR]
//        tonflasher-bench --only-idle-windows   (that figure alone)
//   run it under xvfb-run -a where there is no display, or the window's figures are skipped
#include "bench/Chart.h"
#include "bench/IdleWindows.h"
#include "bench/Resources.h"
#include "bench/Runs.h"
#include "dfu/MIDI_DFU.h"
#include "dfu/MessageLoop.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdio>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/resource.h>
#endif

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// User and kernel time of all this process's threads since it started. Only the difference between
// two readings says something about a run.
double processCpuSeconds()
{
#if JUCE_WINDOWS
    FILETIME created, exited, kernel, user;
    GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user);
    // FILETIME counts units of 100 ns in two 32-bit halves, so 10,000,000 of them make 1 s.
    auto toSeconds = [] (FILETIME t) { return (double) ((juce::uint64) t.dwHighDateTime << 32 | t.dwLowDateTime) * 1.0e-7; };
    return toSeconds (kernel) + toSeconds (user);
#else
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
#endif
}

void print (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    // Into a pipe or a file, standard output is held back in a buffer; flushing shows each result
    // as soon as it is there.
    std::fflush (stdout);
}

/** The goals, each met or missed. A goal that could not be measured is not
    met: it counts as missed, with the reason.
*/
struct Targets
{
    juce::StringArray lines;
    int met = 0, missed = 0, notMeasured = 0;

    // Records one goal. Reaching the goal exactly meets it in either direction. The comparison
    // uses the full value and the line shows three decimals, so 0.9796 against a goal of 0.98 is
    // printed as 0.980 and still missed.
    void add (const juce::String& name, double measured, double goal, bool atLeast, const juce::String& unit = {})
    {
        const bool isMet = atLeast ? measured >= goal : measured <= goal;
        // The conditional picks the counter itself, so exactly one of the two goes up and met +
        // missed stays the number of goals.
        ++(isMet ? met : missed);
        lines.add ("target " + name + ": " + juce::String (measured, 3) + unit + " (goal " + (atLeast ? ">= " : "<= ") + juce::String (goal, 3) + unit + ") " + (isMet ? "met" : "missed"));
    }

    void skipped (const juce::String& name, const juce::String& why)
    {
        ++missed;
        // Counted inside missed, not beside it, so the total in the summary does not add it again.
        ++notMeasured;
        lines.add ("target " + name + ": not measured (" + why + ") missed");
    }

    juce::String summary() const
    {
        // With 18 met, 1 missed and 2 skipped this reads "21 targets: 18 met, 3 missed (2 of them
        // not measured)".
        return juce::String (met + missed) + " targets: " + juce::String (met) + " met, " + juce::String (missed) + " missed" + (notMeasured > 0 ? " (" + juce::String (notMeasured) + " of them not measured)" : juce::String());
    }
};

constexpr double usbWireRate = 500000.0; // bytes per second: a USB-MIDI class link
// A byte takes ten bits on the DIN wire, with its start and stop bits: 31,250 / 10 = 3125.
constexpr double dinWireRate = 3125.0;   // bytes per second: 31,250 baud DIN MIDI
// For a 1 MiB image, sixteen blocks of 64 KiB, the erase comes to 320 ms.
constexpr double benchEraseMsPer64k = 20.0;

// The erase time is the same in every scenario, so two of them differ only by latency and wire
// rate. Settings not named here keep their defaults.
SimulatedDevice::Settings scenario (double latencyMs, double wireRate)
{
    SimulatedDevice::Settings s;
    s.replyLatencyMs = latencyMs;
    s.wireBytesPerSecond = wireRate;
    s.eraseMsPer64k = benchEraseMsPer64k;
    return s;
}

// These words are also keys: Chart::svg picks the points of a line by them, and
// windowAgainstConsole looks its ratios up by them.
juce::String pathName (Runs::Path path) { return path == Runs::Path::console ? "console" : "window"; }

//==============================================================================
/** Throughput of both paths; returns the ratios by "path latency" for the comparison. */
std::map<juce::String, double> throughput (Targets& targets, bool windowAvailable)
{
    print ("Throughput (image bytes per second against the bound of what the device did)");
    print ("  path     scenario                   image      time s   achieved B/s   bound B/s   ratio");

    struct Scenario
    {
        const char* name;
        double latencyMs, wireRate;
        size_t size;
        bool hasTarget;
    };
    // windowAgainstConsole expects a ratio for 1 ms and for 5 ms, which only the rows with a
    // target leave behind. Changing their latency or their flag means changing the list there as
    // well.
    const Scenario scenarios[] = {
        // clang-format off
        { "USB-class, latency 0 ms",  0.0, usbWireRate, 1 << 20, false },
        { "USB-class, latency 1 ms",  1.0, usbWireRate, 1 << 20, true },
        { "USB-class, latency 5 ms",  5.0, usbWireRate, 1 << 20, true },
        { "DIN MIDI, latency 1 ms",   1.0, dinWireRate, 64 * 1024, false },
        // clang-format on
    };

    std::map<juce::String, double> ratios;

    for (auto path : { Runs::Path::console, Runs::Path::window })
    {
        for (auto& sc : scenarios)
        {
            // The DIN run shows the wire bound; one path is enough for it.
            if (path == Runs::Path::window && (! windowAvailable || sc.wireRate == dinWireRate))
                continue;

            const auto s = scenario (sc.latencyMs, sc.wireRate);
            const auto run = Runs::flash (path, s, sc.size);
            // The bound is worked out from this run's own record of what the device did, not from
            // the image's size alone.
            const auto bound = Runs::boundSeconds (s, run.record);
            // A bound of 2.40 s against a measured 2.45 s gives 0.9796, just short of the 0.98
            // goal. A failed run counts as 0, so an update that broke off early cannot pass for a
            // fast one.
            const auto ratio = run.success ? bound / run.seconds : 0.0;
            const auto per = Runs::perMessage (s, run);

            print (juce::String::formatted ("  %-8s %-26s %5d KiB %8.3f %14.0f %11.0f   %.4f%s", pathName (path).toRawUTF8(), sc.name,
                                            (int) (sc.size / 1024), run.seconds, (double) sc.size / run.seconds,
                                            (double) sc.size / bound, ratio, run.success ? "" : "  (failed)"));
            print (juce::String::formatted ("           per data message, medians: device %.0f us; host %.1f us = the input's hand-off %.1f us"
                                            " + the worker's wake-up and send %.1f us; host mean %.1f us, 99th percentile %.1f us",
                                            Runs::percentile (per.deviceUs, 0.5), Runs::percentile (per.hostUs, 0.5),
                                            Runs::percentile (per.deliveryUs, 0.5), Runs::percentile (per.workerUs, 0.5),
                                            Runs::mean (per.hostUs), Runs::percentile (per.hostUs, 0.99)));

            // A run that recorded no notifications has no percentiles to show, so the line is left
            // out.
            if (! run.notificationUs.empty())
                print (juce::String::formatted ("           notifications (status, progress) waiting for the message thread: median %.0f us, "
                                                "99th percentile %.0f us, after the next message is on its way",
                                                Runs::percentile (run.notificationUs, 0.5), Runs::percentile (run.notificationUs, 0.99)));

            if (sc.hasTarget)
            {
                targets.add ("throughput " + pathName (path) + " path, " + sc.name, ratio, 0.98, true);
                // The key is made from the double, exactly as windowAgainstConsole makes it. An
                // int would be written differently, and the lookup there would throw.
                ratios[pathName (path) + " " + juce::String (sc.latencyMs)] = ratio;
            }
        }
    }

    if (! windowAvailable)
        print ("  window path: skipped");

    return ratios;
}

/** Several units at once (flash --all): each unit's ratio against its own
    bound, and the bytes per second of all of them together. Every unit's
    engine and simulated device share the machine's cores.
*/
void severalUnits (Targets& targets)
{
    print ("Several units at once, 1 MiB each, USB-class wire (each unit's ratio against its own bound)");
    print ("  latency  units   slowest s   aggregate B/s   vs 1 unit   ratios (min / max)");
    constexpr size_t size = 1 << 20;

    for (const double latency : { 5.0, 1.0 })
    {
        const auto s = scenario (latency, usbWireRate);
        // Filled by the pass with one unit, which is why 1 has to come first in the list below. If
        // that pass fails both stay 0, and the comparisons further down then give 0 instead of
        // dividing by it.
        double singleRatio = 0.0, singleRate = 0.0;

        for (const int units : { 1, 2, 4, 8 })
        {
            const auto runs = Runs::flashTogether (units, s, size);
            // minRatio starts far above any real ratio, so the first unit replaces it.
            double slowest = 0.0, minRatio = 1.0e9, maxRatio = 0.0;
            bool allSucceeded = true;

            for (auto& run : runs)
            {
                // Each unit is measured against the bound of its own record, so the ratio shows
                // what sharing the machine costs that unit.
                const auto ratio = run.success ? Runs::boundSeconds (s, run.record) / run.seconds : 0.0;
                slowest = juce::jmax (slowest, run.seconds);
                minRatio = juce::jmin (minRatio, ratio);
                maxRatio = juce::jmax (maxRatio, ratio);
                allSucceeded = allSucceeded && run.success;
            }

            // The units are done together when the slowest is: 8 units of 1 MiB with the slowest
            // at 4 s make 2097152 bytes per second. One failed unit sets the rate to 0, since not
            // all of the bytes counted here arrived.
            const auto rate = allSucceeded ? (double) size * units / slowest : 0.0;

            if (units == 1)
            {
                singleRatio = minRatio;
                singleRate = rate;
            }

            print (juce::String::formatted ("  %4.0f ms  %5d  %10.3f  %14.0f  %9.2fx   %.4f / %.4f%s", latency, units, slowest, rate,
                                            singleRate > 0.0 ? rate / singleRate : 0.0, minRatio, maxRatio,
                                            allSucceeded ? "" : "  (a unit failed)"));

            const auto name = juce::String (units) + " units at " + juce::String (latency, 0) + " ms";

            // The worst unit is held to the goal, so a slow one cannot hide in an average. With
            // 0.99 for a single unit and 0.95 for the worst of four, the result is 0.960, which
            // meets 0.95.
            if (units == 4 && latency == 5.0)
                targets.add ("every unit's ratio, " + name + ", against one unit's", singleRatio > 0.0 ? minRatio / singleRatio : 0.0, 0.95, true);

            // Checked at both latencies, so it adds two goals. Eight units that did not disturb
            // each other would reach 8x.
            if (units == 8)
                targets.add ("aggregate throughput, " + name + ", against one unit's", singleRate > 0.0 ? rate / singleRate : 0.0, 7.0, true, "x");
        }
    }
}

// Uses the ratios that throughput returned, so that has to run first. It measures nothing itself.
void windowAgainstConsole (Targets& targets, const std::map<juce::String, double>& ratios, bool windowAvailable)
{
    for (auto latency : { 1.0, 5.0 })
    {
        const auto name = "window path against the console path, latency " + juce::String ((int) latency) + " ms";

        if (! windowAvailable)
        {
            // Entered as missed and not just passed over, so the number of goals is the same with
            // and without a display.
            targets.skipped (name, "no display");
            continue;
        }

        // Both sides are already ratios against their own bounds: 0.970 for the window and 0.985
        // for the console give about 0.985, which is met. The lookup throws if throughput left no
        // entry for the latency.
        targets.add (name, ratios.at ("window " + juce::String (latency)) / ratios.at ("console " + juce::String (latency)), 0.98, true);
    }
}

// With a device that answers at once, what remains between two data messages is the host's own
// work. The figure is split into the input's hand-off and the worker's wake-up and send, to show
// which of the two has grown.
void hostOverhead (Targets& targets)
{
    SimulatedDevice::Settings s; // instant device: no latency, no wire time, no erase
    const auto run = Runs::flash (Runs::Path::console, s, 1 << 20);
    const auto per = Runs::perMessage (s, run);

    // In microseconds. A 1 ms reply is 1000 of them, so dividing by 10 gives the share in percent:
    // 25 us are 2.5%. The goal of 3% therefore allows a median of 30 us.
    const auto median = Runs::percentile (per.hostUs, 0.5);
    print ("Host overhead per data message (instant device, " + juce::String ((int) per.hostUs.size()) + " messages)");
    print (juce::String::formatted ("  from the device's reply to the next message's arrival: median %.1f us (the input's hand-off %.1f us,"
                                    " the worker's wake-up and send %.1f us), 99th percentile %.1f us; median as a share of a 1 ms reply time: %.2f%%",
                                    median, Runs::percentile (per.deliveryUs, 0.5), Runs::percentile (per.workerUs, 0.5),
                                    Runs::percentile (per.hostUs, 0.99), median / 10.0));
    targets.add ("host overhead share of a 1 ms reply", median / 10.0, 3.0, false, "%");
}

void eraseWaitCpu (Targets& targets)
{
    // Five 64 KiB blocks of 2 s: a 10 s erase within the image's 12 s erase limit.
    SimulatedDevice::Settings s;
    s.eraseMsPer64k = 2000.0;
    // The two clocks are read directly before the run, with nothing else in between, so the share
    // covers the update and little more.
    const auto cpuStart = processCpuSeconds();
    const auto wallStart = nowMs();
    const auto run = Runs::flash (Runs::Path::console, s, 5 * 64 * 1024);
    const auto seconds = (nowMs() - wallStart) / 1000.0;

    // The data phase of an instant device is a few milliseconds of the whole.
    const auto share = 100.0 * (processCpuSeconds() - cpuStart) / seconds;
    print ("CPU during a 10 s erase wait");
    print (juce::String::formatted ("  %.3f s of CPU in %.1f s: %.2f%% of one core%s", processCpuSeconds() - cpuStart, seconds, share,
                                    run.success ? "" : " (the update failed)"));
    // 2% of a 10 s wait is 0.2 s of CPU, for all threads of the process together. An engine that
    // kept polling for the end of the erase would show up here.
    targets.add ("CPU share during the erase wait", share, 2.0, false, "%");
}

void memory (Targets& targets, const juce::File& cli, bool windowAvailable)
{
    // An update holds its image in memory, one copy for every unit: beyond
    // the image, what a flash needs stays the same whatever the image's size.
    constexpr juce::int64 mib = 1 << 20;
    print ("Memory");
    juce::String problem;
    const auto small = Resources::consolePeakKiB (cli, mib, 1, problem);
    // A negative figure means not measured, with the reason in problem. The larger run is not
    // tried after a failed small one, so the first reason is the one reported.
    const auto large = small < 0 ? -1 : Resources::consolePeakKiB (cli, 64 * mib, 1, problem);

    if (small < 0 || large < 0)
    {
        print ("  console path: " + problem);
        targets.skipped ("console path memory beyond the image, 64 MiB against 1 MiB", problem);
    }
    else
    {
        print (juce::String::formatted ("  console path over a raw stream, peak resident: 1 MiB image %.1f MB, 64 MiB image %.1f MB",
                                        small / 1024.0, large / 1024.0));
        // Taking each image's size off its peak leaves everything else, and the difference is what
        // grew with the image. Peaks of 13000 and 77800 KiB give (77800 - 65536) - (13000 - 1024)
        // = 288 KiB, or 0.281 MiB, within the goal of 1.
        targets.add ("console path memory beyond the image, 64 MiB against 1 MiB", ((large - 64 * 1024) - (small - 1024)) / 1024.0, 1.0, false, " MiB");
    }

    // A string of its own, so a failure of the single-unit runs above is not given as the reason
    // for these.
    juce::String unitsProblem;
    const auto eightUnits = Resources::consolePeakKiB (cli, mib, 8, unitsProblem);
    const auto eightLarge = eightUnits < 0 ? -1 : Resources::consolePeakKiB (cli, 16 * mib, 8, unitsProblem);

    if (eightUnits < 0 || eightLarge < 0)
    {
        print ("  flash --all, 8 units: " + unitsProblem);
        targets.skipped ("flash --all memory, 8 units", unitsProblem);
    }
    else
    {
        print (juce::String::formatted ("  flash --all, 8 units over raw streams, peak resident: 1 MiB image %.1f MB, 16 MiB image %.1f MB",
                                        eightUnits / 1024.0, eightLarge / 1024.0));
        // An absolute ceiling for all eight units with the small image; the goal after it looks
        // only at growth.
        targets.add ("flash --all memory, 8 units", eightUnits / 1024.0, 32.0, false, " MB");
        // This is the goal that notices a copy of the image for each unit: with eight copies the
        // result would be (128 - 16) - (8 - 1) = 105 MiB instead of about 0.
        targets.add ("flash --all memory beyond one image, 8 units, 16 MiB against 1 MiB", ((eightLarge - 16 * 1024) - (eightUnits - 1024)) / 1024.0, 1.0, false, " MiB");
    }

    // Printed for information, without a goal. It reads this very process, so it says something
    // about window updates only because throughput has run them by now.
    if (windowAvailable)
        print (juce::String::formatted ("  window path: this process resident after its window updates: %.1f MB", Resources::residentKiB() / 1024.0));
}

void checksum (Targets& targets, const juce::File& cli)
{
    print ("SHA-256 of a 64 MiB image: inspect against sha256sum on the same file (median of 3 each)");
    juce::String problem;
    const auto times = Resources::checksumSeconds (cli, 64 << 20, 3, problem);

    // The reason doubles as the sign of failure: once it is set, the times are not used.
    if (! problem.isEmpty())
    {
        print ("  " + problem);
        targets.skipped ("inspect's SHA-256 against sha256sum's", problem);
        return;
    }

    print (juce::String::formatted ("  sha256sum %.3f s, tonflasher-cli inspect %.3f s; inspect of a 1 GiB file (longer than the protocol carries, not hashed) %.3f s",
                                    times.sha256sum, times.inspect, times.inspectBeyondTheProtocol));
    // A ratio, so the speed of the machine largely cancels out: 0.30 s against 0.20 s is 1.5x and
    // meets the goal of 2.
    targets.add ("inspect's SHA-256 against sha256sum's time, 64 MiB", times.inspect / times.sha256sum, 2.0, false, "x");
    // Held to a time in seconds, because the sha256sum time belongs to the 64 MiB file and cannot
    // serve as its measure.
    targets.add ("inspect of a 1 GiB file the protocol cannot carry", times.inspectBeyondTheProtocol, 1.0, false, " s");
}

// noWindow is empty when a window can be opened and otherwise holds the reason why not, which then
// becomes the reason given for both goals.
void idleWindows (Targets& targets, const juce::String& noWindow)
{
    constexpr double seconds = 20.0;
    constexpr int rounds = 5;
    juce::String problem = noWindow;
    // This takes its time: each round settles for 3 s and counts for 20 s, so five rounds need at
    // least 115 s besides starting the windows.
    const auto figures = noWindow.isEmpty() ? IdleWindows::measure (seconds, rounds, problem) : std::vector<IdleWindows::Figure>();

    print ("The idle window: wake-ups a second over " + juce::String ((int) seconds) + " s, the three windows side by side on one display, "
                                                                                       "the median of " +
           juce::String (rounds) + " rounds with fresh processes");
    const auto nameFor = [] (const char* when) { return juce::String ("idle window's wake-ups against a bare window's with the same widgets, ") + when; };

    // measure returns either all three windows or none, so any other number means that problem has
    // the reason.
    if (figures.size() != 3)
    {
        print ("  " + problem + "\n");

        for (auto* when : { "no device", "after an update" })
            targets.skipped (nameFor (when), problem);

        return;
    }

    print ("  window                                               refresh   wake-ups/s   CPU (% of a core)");
    // In the order in which IdleWindows starts its windows: bare, panel, panel after an update.
    // The indexes below rely on the same order, so a new kind has to be added in both places.
    const char* descriptions[] = { "bare: the same widgets, no progress bar", "the panel, no device", "the panel after an update, its device watched" };

    for (size_t i = 0; i < figures.size(); ++i)
        print (juce::String::formatted ("  %-52s %4.0f Hz %12.0f %10.2f", descriptions[i], figures[i].refreshHz, figures[i].wakeUpsPerSecond, figures[i].cpuShare));

    print ("");
    const auto bare = figures[0].wakeUpsPerSecond;

    // Compared only at one rate: JUCE repaints at the display's, and a window
    // at another rate would be compared with a different amount of painting.
    for (size_t i = 1; i < figures.size(); ++i)
    {
        const auto name = nameFor (i == 1 ? "no device" : "after an update");

        // The rates can be compared exactly, because each was read back from a line printed with
        // one decimal. The test for bare guards the division below. With equal rates, 62 wake-ups
        // against 60 give 1.033x, within the goal of 1.1.
        if (figures[i].refreshHz != figures[0].refreshHz || bare <= 0.0)
            targets.skipped (name, "the windows painted at different rates");
        else
            targets.add (name, figures[i].wakeUpsPerSecond / bare, 1.1, false, "x");
    }
}

void startUp (Targets& targets, const juce::File& demo, const juce::String& noWindow)
{
    juce::String problem = noWindow;
    // The -1 follows startUpMs, where a negative time means not measured, so a missing display and
    // a failed start take the same way out below.
    const auto ms = noWindow.isEmpty() ? Resources::startUpMs (demo, 3, problem) : -1.0;

    print ("Start-up: from starting the demo to its window naming the device (median of 3)");

    if (ms < 0)
    {
        print ("  " + problem);
        targets.skipped ("start-up", problem);
        return;
    }

    print (juce::String::formatted ("  %.0f ms (the start-up search holds a 500 ms pause and two handshakes)", ms));
    // The 500 ms pause is part of the measured time, so 1.5 s leaves one second for everything
    // else.
    targets.add ("start-up to the device's name", ms / 1000.0, 1.5, false, " s");
}

void sweep (const juce::File& outDir, bool windowAvailable)
{
    print ("Latency sweep, 256 KiB images, USB-class wire: " + outDir.getChildFile ("tonflasher-bench.csv").getFullPathName());
    std::vector<Chart::Point> points;

    for (auto path : { Runs::Path::console, Runs::Path::window })
    {
        if (path == Runs::Path::window && ! windowAvailable)
            continue;

        for (int latency = 0; latency <= 10; ++latency)
        {
            // Only the latency changes along a line of the chart. Eleven steps from 0 to 10 ms
            // make 22 updates when both paths run.
            const auto s = scenario (latency, usbWireRate);
            const auto run = Runs::flash (path, s, 256 * 1024);
            points.push_back ({ pathName (path), (double) latency, 256 * 1024, run.seconds, Runs::boundSeconds (s, run.record) });
        }
    }

    // The folder has to exist before the two files are written into it. Files left there by an
    // earlier sweep are replaced.
    outDir.createDirectory();
    outDir.getChildFile ("tonflasher-bench.csv").replaceWithText (Chart::csv (points));
    outDir.getChildFile ("tonflasher-bench.svg").replaceWithText (Chart::svg (points));
    print ("  chart: " + outDir.getChildFile ("tonflasher-bench.svg").getFullPathName());
}

void againstFixedDelaySender (Targets& targets)
{
    constexpr size_t size = 1 << 20;
    SimulatedDevice::Settings s;
    s.replyLatencyMs = 1.0;

    // Finished before the second device below is created, so the two transfers do not compete for
    // time or ports.
    const auto acknowledged = Runs::flash (Runs::Path::console, s, size);

    // What users fall back on: the same messages, one every 20 ms, no acknowledgements.
    // The engine used as a plain sender: no waiting for replies.
    SimulatedDevice device (s);
    MIDI_DFU::Listener nobody;
    ListenedEngine sender (nobody);
    // The last port in each list is taken to be that of the device just created, so the device
    // must exist before the lists are read.
    sender.openOutputDevice (MidiPorts::getOutputDevices().size() - 1);
    sender.openInputDevice (MidiPorts::getInputDevices().size() - 1);
    sender.detectTargetDevice (500);

    juce::MemoryBlock bytes (size);
    // The fixed seed gives the same bytes in each run of the benchmark.
    juce::Random random (3);
    random.fillBitsRandomly (bytes.getData(), bytes.getSize());

    const auto start = nowMs();
    // Addresses and the announced length count units of two bytes: 1 MiB is 524288 of them. That
    // is why size and sent are halved here, in the loop and in the check at the end, while the
    // length of a data message stays in bytes.
    sender.sendDfuMessage (nullptr, 0x80000, (int) (size / 2), MIDI_DFU::blockHeader);
    juce::Thread::sleep (20);

    // 1 MiB makes 4096 messages of 256 bytes, so the pauses alone add up to about 82 s however
    // fast the device is.
    for (size_t sent = 0; sent < size; sent += 256)
    {
        sender.sendDfuMessage (static_cast<const juce::uint8*> (bytes.getData()) + sent,
                               (int) (0x80000 + sent / 2), (int) juce::jmin ((size_t) 256, size - sent), MIDI_DFU::blockData);
        juce::Thread::sleep (20);
    }

    // Read before waiting for the device to finish, so that wait is not charged to the fixed
    // delay.
    const auto fixedSeconds = (nowMs() - start) / 1000.0;
    device.waitUntilIdle (5000);
    // Nobody listens for replies, so the device's own memory has to tell whether everything
    // arrived. The answer is printed but does not enter the goal.
    const bool complete = device.writtenRunFrom (0x80000) == size / 2;
    // 82 s against 4.1 s is 20 times faster. A failed acknowledged run gives 0 and misses the
    // goal.
    const auto ratio = acknowledged.success ? fixedSeconds / acknowledged.seconds : 0.0;

    print ("1 MiB at a 1 ms reply time: acknowledged transfer against a fixed 20 ms delay");
    print (juce::String::formatted ("  acknowledged %.2f s, fixed delay %.2f s (%s): %.1f times faster",
                                    acknowledged.seconds, fixedSeconds, complete ? "complete" : "incomplete", ratio));
    targets.add ("speed-up over a fixed 20 ms sender", ratio, 10.0, true);
}

juce::JUCEApplicationBase* noApplication() { return nullptr; }
} // namespace

// The order of the measurements matters in two places: throughput supplies the ratios for
// windowAgainstConsole, and its window updates are what memory later reads this process's size
// after. Each measurement adds its goals to one Targets, whose lines are printed together at the
// end.
int main (int argc, char* argv[])
{
    // JUCE installs its X error handler only for what it believes is an application.
    juce::JUCEApplicationBase::createInstance = &noApplication;
    // Comes ahead of everything here that opens a MIDI port.
    MidiPorts::routePlatformDiagnostics();
    // Has to live until main returns, as the windows and the message loop used below depend on it.
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;

    const juce::StringArray args (argv + 1, argc - 1);

    // IdleWindows::measure starts this same program with these two arguments. The child has to
    // branch off here: its parent waits for the "idle" line on its output, and going on would run
    // the whole benchmark again inside it.
    if (args.size() == 2 && args[0] == "--idle-window")
        return IdleWindows::show (args[1]);

    const auto outAt = args.indexOf ("--out");
    // A relative folder is taken from the working folder and an absolute one as it stands; without
    // --out the files go into the working folder itself.
    const auto outDir = juce::File::getCurrentWorkingDirectory().getChildFile (outAt >= 0 ? args[outAt + 1] : ".");

    juce::String noWindow;
    // When this is false, noWindow holds the reason. Measurements that run windows in this process
    // get the flag, those that start other processes get the reason.
    const bool windowAvailable = Runs::windowPathAvailable (noWindow);

    if (! windowAvailable)
        print ("The window path is skipped: " + noWindow + "\n");

    Targets targets;

    if (args.contains ("--only-idle-windows"))
    {
        idleWindows (targets, noWindow);
        print (targets.lines.joinIntoString ("\n"));
        print (targets.summary());
        return 0;
    }

    const auto ratios = throughput (targets, windowAvailable);
    windowAgainstConsole (targets, ratios, windowAvailable);
    severalUnits (targets);
    hostOverhead (targets);
    eraseWaitCpu (targets);
    // The programs' paths are fixed when this one is built, so it measures those and not whatever
    // is installed.
    memory (targets, juce::File (TONFLASHER_CLI_PATH), windowAvailable);
    checksum (targets, juce::File (TONFLASHER_CLI_PATH));
    startUp (targets, juce::File (TONFLASHER_DEMO_PATH), noWindow);
    idleWindows (targets, noWindow);

    // The sweep adds no goals, so leaving it out keeps the total, while leaving out the fixed
    // delay below takes one goal away.
    if (! args.contains ("--skip-sweep"))
        sweep (outDir, windowAvailable);

    if (! args.contains ("--skip-fixed-delay"))
        againstFixedDelaySender (targets);

    print ("");

    for (auto& line : targets.lines)
        print (line);

    print (targets.summary());
    // Missed goals do not change the exit status; a script has to read the summary line.
    return 0;
}
