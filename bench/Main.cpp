// tonflasher-bench: flashes into the simulated device through the real engine
// and prints each figure against a bound measured or computed in the same run.
// usage: tonflasher-bench [--skip-fixed-delay]   (that comparison alone takes 80 s)
#include "dfu/MIDI_DFU.h"
#include "dfu/MessageLoop.h"
#include "sim/SimulatedDevice.h"

#include <juce_events/juce_events.h>

#include <algorithm>
#include <cstdio>

#if JUCE_WINDOWS
 #include <windows.h>
#else
 #include <sys/resource.h>
#endif

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

double processCpuSeconds()
{
   #if JUCE_WINDOWS
    FILETIME created, exited, kernel, user;
    GetProcessTimes (GetCurrentProcess(), &created, &exited, &kernel, &user);
    auto toSeconds = [] (FILETIME t) { return (double) ((juce::uint64) t.dwHighDateTime << 32 | t.dwLowDateTime) * 1.0e-7; };
    return toSeconds (kernel) + toSeconds (user);
   #else
    rusage usage {};
    getrusage (RUSAGE_SELF, &usage);
    return (double) usage.ru_utime.tv_sec + (double) usage.ru_stime.tv_sec
         + ((double) usage.ru_utime.tv_usec + (double) usage.ru_stime.tv_usec) * 1.0e-6;
   #endif
}

/** The engine with silent notifications: what the bench measures is the protocol. */
struct QuietEngine : public MIDI_DFU
{
    ~QuietEngine() override { stopEngine(); }

    void setUpdating (int isUpdating) override
    {
        if (isUpdating == 0)
        {
            endedMs = nowMs();
            MessageLoop::wake();
        }
    }

    std::atomic<double> endedMs { 0.0 };
};

struct Targets
{
    juce::StringArray lines;

    void add (const juce::String& name, double measured, double goal, bool atLeast, const juce::String& unit = {})
    {
        const bool met = atLeast ? measured >= goal : measured <= goal;
        lines.add ("target " + name + ": " + juce::String (measured, 3) + unit + " (goal " + (atLeast ? ">= " : "<= ")
                   + juce::String (goal, 3) + unit + ") " + (met ? "met" : "missed"));
    }
};

/** One image in a temporary file. */
struct Image
{
    explicit Image (size_t size)
    {
        juce::MemoryBlock bytes (size);
        juce::Random random (size);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) random.nextInt (256);

        file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::TemporaryFile file { ".bin" };
};

struct Run
{
    double seconds = 0.0;
    bool success = false;
    std::vector<SimulatedDevice::Received> record;
};

void openOn (MIDI_DFU& engine, const SimulatedDevice& device)
{
    const auto& s = device.getSettings();
    const auto outputs = MidiPorts::getOutputDevices();
    const auto inputs = MidiPorts::getInputDevices();

    for (int i = 0; i < outputs.size(); ++i)
        if (outputs[i].identifier == s.outputIdentifier)
            engine.openOutputDevice (i);

    for (int i = 0; i < inputs.size(); ++i)
        if (inputs[i].identifier == s.inputIdentifier)
            engine.openInputDevice (i);
}

Run flashOnce (const SimulatedDevice::Settings& settings, size_t imageSize)
{
    SimulatedDevice device (settings);
    QuietEngine engine;
    openOn (engine, device);
    Image image (imageSize);

    const auto start = nowMs();
    engine.runUpdate (0x80000, image.file.getFile());

    Run run;
    run.seconds = (engine.endedMs - start) / 1000.0;
    run.success = engine.lastUpdateResult == MIDI_DFU::UpdateResult::success;
    device.waitUntilIdle (5000);
    run.record = device.getReceived();
    return run;
}

// The shortest the transfer can take: every message's wire time, the device's
// reply latency, the reply's wire time and the erase time.
double physicalBoundSeconds (const SimulatedDevice::Settings& s, const std::vector<SimulatedDevice::Received>& record)
{
    auto wire = [&s] (size_t bytes) { return s.wireBytesPerSecond > 0 ? (double) bytes / s.wireBytesPerSecond : 0.0; };
    double total = 0.0;

    for (auto& r : record)
    {
        const bool identity = r.kind == SimulatedDevice::Kind::identityRequest;
        total += wire (r.bytes.getSize()) + s.replyLatencyMs / 1000.0 + wire (identity ? 17 : 9);

        if (r.kind == SimulatedDevice::Kind::blockHeader)
            total += s.eraseMsPer64k / 1000.0 * (double) (((juce::uint64) r.numWords * 2 + 65535) / 65536);
    }

    return total;
}

double percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1, p * (double) (values.size() - 1) + 0.5)];
}

void print (const juce::String& line)
{
    std::printf ("%s\n", line.toRawUTF8());
    std::fflush (stdout);
}

//==============================================================================
constexpr double usbWireRate = 500000.0;  // bytes per second: a USB-MIDI class link
constexpr double dinWireRate = 3125.0;    // bytes per second: 31,250 baud DIN MIDI
constexpr double benchEraseMsPer64k = 20.0;

void throughput (Targets& targets)
{
    print ("Throughput (image bytes per second against the physical bound)");
    print ("  scenario                       image      time s   achieved B/s   bound B/s   ratio");

    struct Scenario { const char* name; double latencyMs, wireRate; size_t size; bool hasTarget; };
    const Scenario scenarios[] = {
        { "USB-class, latency 0 ms",  0.0, usbWireRate, 1 << 20, false },
        { "USB-class, latency 1 ms",  1.0, usbWireRate, 1 << 20, true },
        { "USB-class, latency 5 ms",  5.0, usbWireRate, 1 << 20, true },
        { "DIN MIDI, latency 1 ms",   1.0, dinWireRate, 64 * 1024, false },
    };

    for (auto& sc : scenarios)
    {
        SimulatedDevice::Settings s;
        s.replyLatencyMs = sc.latencyMs;
        s.wireBytesPerSecond = sc.wireRate;
        s.eraseMsPer64k = benchEraseMsPer64k;

        const auto run = flashOnce (s, sc.size);
        const auto bound = physicalBoundSeconds (s, run.record);
        const auto ratio = run.success ? bound / run.seconds : 0.0;

        // Where the time per data message went: in the device (latency and reply wire time),
        // and between a reply and the end of the next message on the wire.
        std::vector<double> deviceUs, hostAndWireUs;

        for (size_t i = 0; i + 1 < run.record.size(); ++i)
        {
            if (run.record[i].kind != SimulatedDevice::Kind::blockData || run.record[i + 1].kind != SimulatedDevice::Kind::blockData)
                continue;

            deviceUs.push_back ((run.record[i].repliedMs - run.record[i].arrivedMs) * 1000.0);
            hostAndWireUs.push_back ((run.record[i + 1].arrivedMs - run.record[i].repliedMs) * 1000.0);
        }

        print (juce::String::formatted ("  %-30s %7d KiB %8.3f %14.0f %11.0f   %.4f%s", sc.name, (int) (sc.size / 1024), run.seconds,
                                        (double) sc.size / run.seconds, (double) sc.size / bound, ratio, run.success ? "" : "  (failed)"));
        auto mean = [] (const std::vector<double>& v) { double t = 0; for (auto x : v) t += x; return v.empty() ? 0.0 : t / (double) v.size(); };
        print (juce::String::formatted ("      per data message: device %.0f us, reply to next message's end %.0f us (median); means %.0f and %.0f us, 99th percentiles %.0f and %.0f us",
                                        percentile (deviceUs, 0.5), percentile (hostAndWireUs, 0.5), mean (deviceUs), mean (hostAndWireUs),
                                        percentile (deviceUs, 0.99), percentile (hostAndWireUs, 0.99)));

        if (sc.hasTarget)
            targets.add ("throughput " + juce::String (sc.name), ratio, 0.97, true);
    }
}

void hostOverhead (Targets& targets)
{
    SimulatedDevice::Settings s; // instant device: no latency, no wire time, no erase
    const auto run = flashOnce (s, 1 << 20);

    // From the device's reply to the arrival of the next data message: all the host's.
    std::vector<double> overheadUs;

    for (size_t i = 0; i + 1 < run.record.size(); ++i)
        if (run.record[i].kind == SimulatedDevice::Kind::blockData && run.record[i + 1].kind == SimulatedDevice::Kind::blockData)
            overheadUs.push_back ((run.record[i + 1].arrivedMs - run.record[i].repliedMs) * 1000.0);

    const auto median = percentile (overheadUs, 0.5);
    const auto p99 = percentile (overheadUs, 0.99);

    print ("Host overhead per data message (instant device, " + juce::String ((int) overheadUs.size()) + " messages)");
    print (juce::String::formatted ("  median %.1f us, 99th percentile %.1f us; median as a share of a 1 ms reply time: %.2f%%",
                                    median, p99, median / 10.0));
    targets.add ("host overhead share of a 1 ms reply", median / 10.0, 5.0, false, "%");
}

void eraseWaitCpu (Targets& targets)
{
    // Five 64 KiB blocks of 2 s: a 10 s erase within the image's 12 s erase limit.
    SimulatedDevice::Settings s;
    s.eraseMsPer64k = 2000.0;
    SimulatedDevice device (s);
    QuietEngine engine;
    openOn (engine, device);
    Image image (5 * 64 * 1024);

    double wallStart = 0.0, cpuStart = 0.0, wallEnd = 0.0, cpuEnd = 0.0;

    // Measured while the message loop runs the update: the check is never a reason to stop.
    engine.runUpdate (0x80000, image.file.getFile(), [&]
    {
        const bool headerArrived = device.getMessageCount() >= 1;

        if (headerArrived && wallStart == 0.0)
        {
            wallStart = nowMs();
            cpuStart = processCpuSeconds();
        }

        // Measure 9 of the 10 seconds, well inside the wait.
        if (wallStart > 0.0 && wallEnd == 0.0 && nowMs() - wallStart >= 9000.0)
        {
            wallEnd = nowMs();
            cpuEnd = processCpuSeconds();
        }

        return false;
    });

    if (wallEnd == 0.0)
    {
        print ("CPU during a 10 s erase wait: the wait ended early");
        targets.add ("CPU share during the erase wait", 100.0, 2.0, false, "%");
        return;
    }

    const auto share = 100.0 * (cpuEnd - cpuStart) / ((wallEnd - wallStart) / 1000.0);
    print ("CPU during a 10 s erase wait");
    print (juce::String::formatted ("  %.3f s of CPU in %.1f s: %.2f%% of one core", cpuEnd - cpuStart, (wallEnd - wallStart) / 1000.0, share));
    targets.add ("CPU share during the erase wait", share, 2.0, false, "%");
}

void againstFixedDelaySender (Targets& targets)
{
    constexpr size_t size = 1 << 20;
    SimulatedDevice::Settings s;
    s.replyLatencyMs = 1.0;

    const auto acknowledged = flashOnce (s, size);

    // What users fall back on: the same messages, one every 20 ms, no acknowledgements.
    SimulatedDevice device (s);
    QuietEngine sender;
    openOn (sender, device);
    sender.detectTargetDevice (500);
    Image image (size);
    juce::MemoryBlock bytes;
    image.file.getFile().loadFileAsData (bytes);

    const auto start = nowMs();
    sender.sendDfuMessage (nullptr, 0x80000, (int) (size / 2), MIDI_DFU::blockHeader);
    juce::Thread::sleep (20);

    for (size_t sent = 0; sent < size; sent += 256)
    {
        sender.sendDfuMessage (static_cast<const juce::uint8*> (bytes.getData()) + sent,
                               (int) (0x80000 + sent / 2), (int) std::min ((size_t) 256, size - sent), MIDI_DFU::blockData);
        juce::Thread::sleep (20);
    }

    const auto fixedSeconds = (nowMs() - start) / 1000.0;
    device.waitUntilIdle (5000);
    const bool complete = device.writtenRunFrom (0x80000) == size / 2;
    const auto ratio = acknowledged.success ? fixedSeconds / acknowledged.seconds : 0.0;

    print ("1 MiB at a 1 ms reply time: acknowledged transfer against a fixed 20 ms delay");
    print (juce::String::formatted ("  acknowledged %.2f s, fixed delay %.2f s (%s): %.1f times faster",
                                    acknowledged.seconds, fixedSeconds, complete ? "complete" : "incomplete", ratio));
    targets.add ("speed-up over a fixed 20 ms sender", ratio, 10.0, true);
}
} // namespace

int main (int argc, char* argv[])
{
    MidiPorts::silencePlatformDiagnostics();
    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    Targets targets;

    const juce::StringArray args (argv + 1, argc - 1);
    throughput (targets);
    hostOverhead (targets);
    eraseWaitCpu (targets);

    if (! args.contains ("--skip-fixed-delay"))
        againstFixedDelaySender (targets);

    print ("");

    for (auto& line : targets.lines)
        print (line);

    return 0;
}
