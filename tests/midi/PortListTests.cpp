#include "midi/MidiPorts.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
juce::StringArray identifiersOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray ids;

    for (auto& d : devices)
        ids.add (d.identifier);

    return ids;
}
} // namespace

// Several update workers look at the port lists at once (each every 250 ms)
// while a host opens and closes ports: every listing is whole and alike. JUCE's
// ALSA backend makes and frees its one sequencer client on each listing while
// no port is open; the ThreadSanitizer run of this suite sees any two threads
// doing so together.
TEST (PortLists, ListedFromSeveralThreadsAtOnce)
{
    const auto inputs = identifiersOf (MidiPorts::getInputDevices());
    const auto outputs = identifiersOf (MidiPorts::getOutputDevices());
    std::atomic<int> alike { 0 };
    std::vector<std::thread> threads;

    for (int t = 0; t < 4; ++t)
    {
        threads.emplace_back ([&] {
            for (int i = 0; i < 100; ++i)
                if (identifiersOf (MidiPorts::getInputDevices()) == inputs && identifiersOf (MidiPorts::getOutputDevices()) == outputs)
                    ++alike;
        });
    }

    // Meanwhile ports are opened and closed: the first listed, or none.
    threads.emplace_back ([&] {
        for (int i = 0; i < 100; ++i)
        {
            auto output = MidiPorts::openOutput (outputs.isEmpty() ? juce::String ("no such port") : outputs[0]);
            output.reset();
        }
    });

    for (auto& t : threads)
        t.join();

    EXPECT_EQ (alike.load(), 400);
}

// Without the platform's MIDI service, listing the ports makes alsa-lib report
// an error at each call: it reaches the program, never standard error.
TEST (PortLists, PlatformLibraryReportsReachTheProgram)
{
    if (MidiPorts::platformServiceProblem().isEmpty())
        GTEST_SKIP() << "this machine has the platform's MIDI service";

    const auto before = MidiPorts::platformDiagnosticCount();
    MidiPorts::getInputDevices();
    MidiPorts::getOutputDevices();

    EXPECT_GE (MidiPorts::platformDiagnosticCount(), before + 2);
}
