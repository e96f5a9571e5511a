/*
 * Runs the command line tool as a process and judges it from outside, by exit code, output and
 * error text. A table runs commands against two simulated devices: an unclear choice ends in a
 * refusal, a clear one reaches the named device. The later tests cover waiting for a device and
 * the message when nothing answers. Those without --simulate or --port look at the machine's own
 * ports, so they expect no target device to be attached.
 */
#include "cli/CliProcess.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace
{
struct ChoiceCase
{
    // Also becomes the end of the test's name through the lambda under the table, so it must be
    // unique and use only letters, digits and underscores.
    const char* name;
    std::vector<const char*> args; // after the command line's own "--simulate --sim-devices 2"
    int exitCode;
    const char* inOutput; // expected in standard output ("" for none)
    const char* inErrors; // expected in standard error ("" for none)
};

void PrintTo (const ChoiceCase& c, std::ostream* os) { *os << c.name; }

class DeviceChoice : public testing::TestWithParam<ChoiceCase>
{};
} // namespace

// Two simulated devices attached: nothing may be written into whichever came first.
TEST_P (DeviceChoice, NeverGuessesWhichDevice)
{
    const auto& c = GetParam();
    TempFile file (randomBytes (1000));
    juce::StringArray args;

    // The temporary path is known only at run time, so the word FILE in a row marks where it goes.
    // The comparison is by text, not by pointer.
    for (auto* a : c.args)
        args.add (juce::String (a) == "FILE" ? file.path() : juce::String (a));

    // Appended last because the command has to come first; an option before it is refused.
    args.addArray ({ "--simulate", "--sim-devices", "2" });

    CliProcess cli (args);
    EXPECT_EQ (cli.finish (30000), c.exitCode) << cli.output << cli.errors;
    EXPECT_TRUE (cli.output.contains (c.inOutput)) << cli.output;
    EXPECT_TRUE (cli.errors.contains (c.inErrors)) << cli.errors;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, DeviceChoice, testing::Values (
    ChoiceCase { "FlashRefusesSeveralCandidates", { "flash", "FILE" }, 2, "",
                 "more than one target device candidate; flash does not guess which one to write:\ntonflasher-cli: inputs:\n"
                 "tonflasher-cli:   0  Tonflasher Simulator DFU-MIDI  [sim:DFU-MIDI:in]\ntonflasher-cli:   1  Tonflasher Simulator 2 DFU-MIDI  [sim2:DFU-MIDI:in]\n" },
    ChoiceCase { "FlashTakesAPartOfOneName",      { "flash", "FILE", "--in", "simulator 2", "--out", "SIMULATOR 2" }, 0,
                 "Target device: SyrnaveltSIM2", "" },
    ChoiceCase { "FlashTakesANumber",             { "flash", "FILE", "--in", "1", "--out", "1", "-q" }, 0, "Update Sucess!  Address:0x801f4", "" },
    ChoiceCase { "PartOfSeveralNamesIsRefused",   { "flash", "FILE", "--in", "simulator", "--out", "0" }, 2, "",
                 "several MIDI inputs fit \"simulator\":\ntonflasher-cli:   0  Tonflasher Simulator DFU-MIDI  [sim:DFU-MIDI:in]\n"
                 "tonflasher-cli:   1  Tonflasher Simulator 2 DFU-MIDI  [sim2:DFU-MIDI:in]\ntonflasher-cli: name one by its number or its whole name" },
    ChoiceCase { "PartOfNoNameIsNoPort",          { "flash", "FILE", "--out", "keyboard" }, 3, "", "no MIDI output \"keyboard\"" },
    ChoiceCase { "IdentifyNamesEveryCandidate",   { "identify" }, 0,
                 "SyrnaveltSIM1  (in 0 Tonflasher Simulator DFU-MIDI, out 0 Tonflasher Simulator DFU-MIDI)\n"
                 "SyrnaveltSIM2  (in 1 Tonflasher Simulator 2 DFU-MIDI, out 1 Tonflasher Simulator 2 DFU-MIDI)\n", "" },
    ChoiceCase { "ListMarksDiscoverysPickAndTheOtherCandidate", { "list" }, 0,
                 "* 0  Tonflasher Simulator DFU-MIDI  [sim:DFU-MIDI:in]  matches \"DFU-MIDI\"\n"
                 "+ 1  Tonflasher Simulator 2 DFU-MIDI  [sim2:DFU-MIDI:in]  matches \"DFU-MIDI\"\n", "" }),
    [] (const testing::TestParamInfo<ChoiceCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST (Wait, FindsADeviceThatAppearsLater)
{
    // Declared first so that it is destroyed last, after both process objects, as the socket lies
    // in its folder.
    TempFile holder ({});
    const auto socket = holder.folder.getChildFile ("dfu.sock").getFullPathName();

    // The host looks for a stream that is not there yet, as for a device not yet plugged in.
    CliProcess host ({ "identify", "--port", socket, "--wait", "20" });
    // Keeps the path empty for a second so that the host has to wait; serving at once could pass
    // without any waiting.
    juce::Thread::sleep (1000);
    CliProcess device ({ "serve", socket });

    EXPECT_EQ (host.finish (30000), 0) << host.output << host.errors;
    EXPECT_EQ (host.lastLine(), "SyrnaveltSIM1");
    EXPECT_TRUE (host.errors.contains ("waiting up to 20 s for a target device")) << host.errors;
}

TEST (Wait, RunsOutWithNoDevice)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    CliProcess cli ({ "identify", "--wait", "1.5" });

    EXPECT_EQ (cli.finish (30000), 3);
    EXPECT_EQ (cli.lastLine(), "No target device detected!");
    // The clock was started before the process, so startup counts too; 1400 leaves 100 ms of slack
    // below the 1.5 s asked for.
    EXPECT_GE (juce::Time::getMillisecondCounterHiRes() - start, 1400.0);
}

TEST (Wait, CtrlCEndsTheWaitWith130)
{
    // The 60 s wait is far longer than the 10 s given to finish, so an exit in time has to come
    // from the signal. 130 is the shell's 128 plus SIGINT's 2.
    CliProcess cli ({ "flash", "--wait", "60", "/dev/null" });
    ASSERT_TRUE (cli.waitForOutput ("", 100));
    juce::Thread::sleep (700);
    cli.signal (SIGINT);

    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (cli.finish (10000), 130) << cli.errors;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 3000.0);
}

// The platform's missing MIDI service is said when no port was there to
// answer, never as the reason a simulated device stayed silent.
TEST (NoAnswer, IsBlamedOnTheMidiServiceOnlyWithoutPorts)
{
    TempFile file (randomBytes (1024));

    // With a latency of 700 the simulated device counts as not detected, though its port exists.
    CliProcess silent ({ "flash", file.path(), "--simulate", "--sim-latency", "700", "--no-log" });
    EXPECT_EQ (silent.finish (30000), 3);
    EXPECT_EQ (silent.lastLine(), "No target device detected!");
    EXPECT_FALSE (silent.errors.contains ("no MIDI service")) << silent.errors;

    // ALSA's sequencer node on Linux; the rest of the test needs a machine without it.
    if (juce::File ("/dev/snd/seq").exists())
        return; // this machine has the service: nothing to blame

    CliProcess none ({ "flash", file.path(), "--no-log" });
    EXPECT_EQ (none.finish (30000), 3);
    EXPECT_TRUE (none.errors.contains ("no MIDI service")) << none.errors;
}
