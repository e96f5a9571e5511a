#include "cli/CliProcess.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <map>

// flash --all: every simulated unit flashed at once, each on its own.
namespace
{
std::vector<juce::uint8> contentsOf (const juce::File& f)
{
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    const auto* bytes = static_cast<const juce::uint8*> (block.getData());
    return { bytes, bytes + block.getSize() };
}

// The dump of unit N that --dump-flash DIR/dump.bin writes.
juce::File dumpOf (const TempFile& file, int unit)
{
    return file.folder.getChildFile ("dump-" + juce::String (unit) + ".bin");
}

juce::StringArray linesStartingWith (const juce::String& text, const juce::String& start)
{
    juce::StringArray found;

    for (auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (start))
            found.add (line);

    return found;
}

struct UnitFaultCase
{
    const char* name;
    std::vector<const char*> faults; // for unit 2 only
    int exitCode;
    const char* unit2Ends; // unit 2's final line begins so
};

void PrintTo (const UnitFaultCase& c, std::ostream* os) { *os << c.name; }

class FlashAll : public testing::TestWithParam<UnitFaultCase>
{};
} // namespace

// One unit refuses, aborts, falls silent or goes away: it ends with its own
// line and status, and the others end whole.
TEST_P (FlashAll, OneUnitsFaultLeavesTheOthersWhole)
{
    const auto image = randomBytes (40000, 5);
    TempFile file (image);
    juce::StringArray args { "flash", "--all", file.path(), "--simulate", "--sim-devices", "3", "--sim-faults-on", "2",
                             "--dump-flash", file.folder.getChildFile ("dump.bin").getFullPathName() };

    for (auto* option : GetParam().faults)
        args.add (option);

    CliProcess run (args);
    EXPECT_EQ (run.finish (60000), GetParam().exitCode) << run.output << run.errors;

    for (auto* unit : { "unit 1: Update ", "unit 3: Update " })
    {
        const auto ends = linesStartingWith (run.output, unit);
        ASSERT_EQ (ends.size(), 1) << run.output;
        EXPECT_TRUE (ends[0].endsWith ("Sucess!  Address:0x84e20  TimeCnt:0s")) << ends[0];
    }

    const auto unit2 = linesStartingWith (run.output, "unit 2: Update ");
    ASSERT_EQ (unit2.size(), 1) << run.output;
    EXPECT_TRUE (unit2[0].startsWith (GetParam().unit2Ends)) << unit2[0];

    EXPECT_EQ (contentsOf (dumpOf (file, 1)), image);
    EXPECT_EQ (contentsOf (dumpOf (file, 3)), image);
    EXPECT_EQ (contentsOf (dumpOf (file, 2)) == image, GetParam().exitCode == 0);

    // The table at the end: a row for each unit, with its ports and final line.
    EXPECT_TRUE (run.output.contains ("\nunit  device  ")) << run.output;
    const auto row = linesStartingWith (run.output, "2  ");
    ASSERT_EQ (row.size(), 1) << run.output;
    EXPECT_TRUE (row[0].contains ("  SyrnaveltSIM2  ")) << row[0];
    EXPECT_TRUE (row[0].contains ("  Tonflasher Simulator 2 DFU-MIDI [sim2:DFU-MIDI:in, sim2:DFU-MIDI:out]  ")) << row[0];
    EXPECT_TRUE (row[0].contains (unit2[0].fromFirstOccurrenceOf ("unit 2: ", false, false))) << row[0];
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, FlashAll, testing::Values (
    UnitFaultCase { "NoFault",  {},                                          0, "unit 2: Update Sucess!  Address:0x84e20" },
    UnitFaultCase { "Refusal",  { "--sim-refuse", "3,4,5,6,7,8" },           5, "unit 2: Update Fail,Nack!  Address:0x80080" },
    UnitFaultCase { "Abort",    { "--sim-abort", "4" },                      6, "unit 2: Update Fail,Abort!  Address:0x80100" },
    UnitFaultCase { "Silence",  { "--sim-silent", "4" },                     7, "unit 2: Update Fail,time out!  Address:0x80100" },
    UnitFaultCase { "Vanishes", { "--sim-vanish", "4" },                     7, "unit 2: Update Fail,time out!  Address:0x80100" }),
    [] (const testing::TestParamInfo<UnitFaultCase>& param) { return std::string (param.param.name); });
// clang-format on

// With --json every object names its unit, and the run ends with a result per unit.
TEST (FlashAllOutput, JsonObjectsNameTheirUnit)
{
    TempFile file (randomBytes (3000, 2));
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "2", "--json" });
    EXPECT_EQ (run.finish (60000), 0) << run.errors;

    const auto lines = run.outputLines();
    ASSERT_GE (lines.size(), 4);

    for (auto& line : lines)
    {
        const auto unit = (int) juce::JSON::parse (line)["unit"];
        EXPECT_TRUE (unit == 1 || unit == 2) << line;
    }

    for (int unit = 1; unit <= 2; ++unit)
    {
        const auto result = juce::JSON::parse (lines[lines.size() - 3 + unit]);
        EXPECT_EQ (result["event"].toString(), "result");
        EXPECT_EQ ((int) result["unit"], unit);
        EXPECT_EQ ((int) result["exitStatus"], 0);
        EXPECT_TRUE (result["status"].toString().startsWith ("Update Sucess!  Address:0x805dc")) << lines[lines.size() - 3 + unit];
    }
}

// On a terminal: a line per unit drawn in place, then the table.
TEST (FlashAllOutput, TerminalShowsALinePerUnitAndTheTable)
{
    TempFile file (randomBytes (100000, 4));
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "2", "--sim-latency", "1" }, CliProcess::Stdout::terminal);
    EXPECT_EQ (run.finish (60000), 0) << run.errors;

    // Drawn again over the lines before: the cursor goes up two lines.
    EXPECT_TRUE (run.output.contains ("\x1b[2A")) << run.output;
    EXPECT_TRUE (run.output.contains ("unit 2  SyrnaveltSIM2  ")) << run.output;
    EXPECT_TRUE (run.output.contains ("KiB")) << run.output;

    const auto lines = run.outputLines();
    ASSERT_GE (lines.size(), 3);
    EXPECT_TRUE (lines[lines.size() - 3].startsWith ("unit  device  ")) << run.output;
    EXPECT_TRUE (lines[lines.size() - 2].startsWith ("1     SyrnaveltSIM1  ")) << run.output;
    EXPECT_TRUE (lines[lines.size() - 1].contains ("  Update Sucess!  Address:0x8c350  TimeCnt:")) << run.output;
}

// A row wider than the terminal would wrap and spoil the next redraw: each is
// cut to the width (80 columns for a terminal that does not say).
TEST (FlashAllOutput, BoardRowsFitTheTerminal)
{
    TempFile file (randomBytes (3000, 2));
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "2", "--address", "0x10080000" }, CliProcess::Stdout::terminal);
    EXPECT_EQ (run.finish (60000), 8) << run.errors;

    const auto board = run.output.upToFirstOccurrenceOf ("\nunit  device", false, false);
    ASSERT_TRUE (board.contains ("unit 1  SyrnaveltSIM1  Update Fail,address out of range!  Address:0x10080000")) << run.output;

    for (auto& line : juce::StringArray::fromTokens (board, "\r\n", {}))
        EXPECT_LE (line.replace ("\x1b[K", {}).replace ("\x1b[2A", {}).length(), 79) << line;
}

// --count: fewer units than asked for write nothing.
TEST (FlashAllOutput, TooFewUnitsWriteNothing)
{
    TempFile file (randomBytes (3000, 2));
    const auto dump = file.folder.getChildFile ("dump.bin");
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "2", "--count", "3", "--dump-flash", dump.getFullPathName() });

    EXPECT_EQ (run.finish (60000), 3) << run.errors;
    EXPECT_TRUE (run.errors.contains ("tonflasher-cli: 2 of the 3 units --count asks for answered; nothing was written")) << run.errors;
    EXPECT_FALSE (dumpOf (file, 1).exists());
    EXPECT_TRUE (run.output.isEmpty()) << run.output;
}

// Ctrl-C stops every unit, and each says so.
TEST (FlashAllOutput, CtrlCStopsEveryUnit)
{
    TempFile file (randomBytes (64 * 1024));
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "3", "--sim-erase-ms", "60000" });
    ASSERT_TRUE (run.waitForOutput ("unit 3: Wait Flash Erase...", 10000)) << run.output;
    run.signal (SIGINT);

    EXPECT_EQ (run.finish (10000), 130) << run.output;

    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ (linesStartingWith (run.output, "unit " + juce::String (unit) + ": Update ").joinIntoString (";"),
                   "unit " + juce::String (unit) + ": Update Fail,stopped!  Address:0x80000  TimeCnt:0s")
            << run.output;
}

// A device's name is the device's to choose: a line feed or an escape in it
// never reaches the terminal as it is, so it can neither forge a unit's line
// nor move the cursor.
TEST (FlashAllOutput, DeviceNamesCannotForgeLinesOrEscapes)
{
    TempFile file (randomBytes (3000, 2));

    // "A", a line feed, "unit 9:", an escape and "[": the first unit's name
    // (the second's ends in "2" instead of "[").
    const juce::StringArray hostile { "--simulate", "--sim-devices", "2", "--sim-identity", "410a756e697420393a1b5b" };
    const auto withoutTheBoardsOwn = [] (const juce::String& text) { return text.replace ("\x1b[K", {}).replace ("\x1b[2A", {}); };

    for (auto kind : { CliProcess::Stdout::pipe, CliProcess::Stdout::terminal })
    {
        juce::StringArray args { "flash", "--all", file.path() };
        args.addArray (hostile);
        CliProcess run (args, kind);

        EXPECT_EQ (run.finish (60000), 0) << run.errors;
        EXPECT_TRUE (run.output.contains ("A?unit 9:?[")) << run.output;
        EXPECT_TRUE (run.output.contains ("A?unit 9:?2")) << run.output;
        EXPECT_TRUE (linesStartingWith (run.output, "unit 9").isEmpty()) << run.output;
        EXPECT_FALSE (withoutTheBoardsOwn (run.output).containsChar (0x1b)) << run.output;
        EXPECT_FALSE (run.errors.containsChar (0x1b)) << run.errors;
    }

    juce::StringArray args { "identify" };
    args.addArray (hostile);
    CliProcess identify (args);
    EXPECT_EQ (identify.finish (30000), 0) << identify.errors;
    EXPECT_TRUE (identify.output.startsWith ("A?unit 9:?[  (in ")) << identify.output;
    EXPECT_EQ (identify.outputLines().size(), 2) << identify.output;
}

// flash --all --retry: a unit whose device went away is written again, on its
// own, once the device is back; the others go on and end meanwhile.
TEST (FlashAllRetry, AUnitThatWentAwayIsWrittenAgainWhileTheOthersGoOn)
{
    const auto image = randomBytes (40000, 5);
    TempFile file (image);
    CliProcess run ({ "flash", "--all", file.path(), "--simulate", "--sim-devices", "3", "--sim-faults-on", "2", "--sim-vanish", "4:1000",
                      "--retry", "2", "--json", "--dump-flash", file.folder.getChildFile ("dump.bin").getFullPathName() });
    EXPECT_EQ (run.finish (60000), 0) << run.output << run.errors;

    juce::StringArray attempts;
    std::map<int, double> seconds;

    for (auto& line : run.outputLines())
    {
        const auto object = juce::JSON::parse (line);

        if (object["event"] == "attempt")
            attempts.add ("unit " + object["unit"].toString() + ": " + object["attempt"].toString() + " of " + object["of"].toString());

        if (object["event"] == "result")
        {
            EXPECT_EQ ((int) object["exitStatus"], 0) << line;
            seconds[(int) object["unit"]] = (double) object["seconds"];
        }
    }

    EXPECT_EQ (attempts.joinIntoString (";"), "unit 2: 2 of 3");
    ASSERT_EQ (seconds.size(), 3u) << run.output;
    EXPECT_GT (seconds[2], 1.0) << "unit 2 waited for its device";
    EXPECT_LT (seconds[1], seconds[2]);
    EXPECT_LT (seconds[3], seconds[2]);

    for (int unit = 1; unit <= 3; ++unit)
        EXPECT_EQ (contentsOf (dumpOf (file, unit)), image) << unit;
}
