/*
 * Runs the command-line tool against its simulated device and checks what reaches standard output
 * and standard error in the log, quiet, verbose, bar, JSON and trace modes. The tests start a
 * CliProcess with a pipe or a terminal as standard output, wait for its exit status with finish,
 * and then take the captured text apart line by line. The expected line counts and addresses
 * follow from the image size: addresses count 16-bit words, and a full data message carries 128 of
 * them, or 256 bytes. A change to the image size or to the message size therefore changes the
 * numbers expected here.
 */
#include "cli/CliProcess.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

namespace
{
// 64 KiB: 256 data messages after the block header.
constexpr size_t imageSize = 64 * 1024;

struct ModeCase
{
    const char* name;
    std::vector<const char*> options;
    CliProcess::Stdout stdoutKind;
    int exitCode;
    int lines;             // lines on standard output; -1 where a terminal's redrawn line counts as one
    const char* firstLine; // "" when not checked
    const char* lastLinePrefix;
};

// GoogleTest finds this overload by argument-dependent lookup, so it has to stay in the namespace
// of ModeCase; without it a failure would print the raw bytes of the case.
void PrintTo (const ModeCase& c, std::ostream* os) { *os << c.name; }

// Its cases register as "Modes/OutputModes", so the plain TESTs below can use the suite name
// OutputModes without GoogleTest reporting a mix of fixture classes.
class OutputModes : public testing::TestWithParam<ModeCase>
{};

// The status line without its time part.
juce::String withoutTime (const juce::String& line)
{
    // Cuts at the last "  TimeCnt:", which also drops a percentage standing after the time. A line
    // without that text comes back whole.
    return line.upToLastOccurrenceOf ("  TimeCnt:", false, false);
}
} // namespace

TEST_P (OutputModes, PrintWhatTheModeSaysAndEndWithTheWindowsLine)
{
    const auto& c = GetParam();
    TempFile file (randomBytes (imageSize));
    juce::StringArray args { "flash", "--simulate", file.path() };

    for (auto* option : c.options)
        args.add (option);

    CliProcess cli (args, c.stdoutKind);
    EXPECT_EQ (cli.finish (30000), c.exitCode) << cli.output << cli.errors;

    const auto lines = cli.outputLines();

    if (c.lines >= 0)
    {
        EXPECT_EQ (lines.size(), c.lines) << cli.output;
    }

    if (juce::String (c.firstLine).isNotEmpty())
    {
        // An exact match, unlike the last line's: this line carries no time that could differ
        // between runs.
        EXPECT_EQ (lines[0], c.firstLine);
    }

    // The last line exactly as the window's status field shows it, on a terminal after the bar's erasure.
    EXPECT_TRUE (cli.lastLine().fromLastOccurrenceOf ("\x1b[K", false, false).startsWith (c.lastLinePrefix)) << cli.lastLine();
}

// Verbose gives 259 lines: the device, the erase wait, 256 data messages and the final line. The
// log gives 13, since it shows only the first data line and nine tenths. A full update ends at
// 0x80000 + 65536 / 2 = 0x88000. The faults count messages from the block header: with an abort at
// message 4, the header and two data messages got through, so the address is 0x80000 + 2 * 128 =
// 0x80100. The last argument turns each case's name into the test's name, so names must be unique
// and alphanumeric.
INSTANTIATE_TEST_SUITE_P (Modes, OutputModes, testing::Values (
                                                  // clang-format off
    // Target device, erase wait, first data line, 10% to 90%, the final line.
    ModeCase { "LogWhenPiped",     {},                    CliProcess::Stdout::pipe,     0, 13,  "Target device: SyrnaveltSIM1", "Update Sucess!  Address:0x88000  TimeCnt:" },
    ModeCase { "Quiet",            { "-q" },              CliProcess::Stdout::pipe,     0, 1,   "",                             "Update Sucess!  Address:0x88000  TimeCnt:" },
    ModeCase { "QuietFailure",     { "--quiet", "--sim-silent", "3" }, CliProcess::Stdout::pipe, 7, 1, "",                    "Update Fail,time out!  Address:0x80080  TimeCnt:" },
    ModeCase { "Verbose",          { "-v" },              CliProcess::Stdout::pipe,     0, 259, "Target device: SyrnaveltSIM1", "Update Sucess!  Address:0x88000  TimeCnt:" },
    ModeCase { "VerboseOnTerminal", { "--verbose" },      CliProcess::Stdout::terminal, 0, 259, "Target device: SyrnaveltSIM1", "Update Sucess!  Address:0x88000  TimeCnt:" },
    ModeCase { "BarOnTerminal",    {},                    CliProcess::Stdout::terminal, 0, -1,  "",                             "Update Sucess!  Address:0x88000  TimeCnt:" },
    ModeCase { "LogOfAFailure",    { "--sim-abort", "4" }, CliProcess::Stdout::pipe,    6, 4,   "Target device: SyrnaveltSIM1", "Update Fail,Abort!  Address:0x80100  TimeCnt:" }),
    [] (const testing::TestParamInfo<ModeCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST (OutputModes, LogStepsAreTheTenthsOfTheImage)
{
    TempFile file (randomBytes (imageSize));
    CliProcess cli ({ "flash", "--simulate", file.path() });
    ASSERT_EQ (cli.finish (30000), 0);

    const auto lines = cli.outputLines();
    ASSERT_EQ (lines.size(), 13);
    EXPECT_EQ (lines[1], "Wait Flash Erase...  Address:0x80000  TimeCnt:0s");
    EXPECT_EQ (withoutTime (lines[2]), "File Write Start...  Address:0x80080");

    // At 10% the 26th message has been acknowledged: 26 * 128 words past the start.
    for (int tenth = 1; tenth <= 9; ++tenth)
    {
        // Rounds the bytes of each tenth up to whole messages, because progress moves only when
        // one is acknowledged. At 50% that is (32768 + 255) / 256 = 128 messages, or 0x84000: an
        // exact multiple is not pushed up by one.
        const auto words = 0x80000 + ((tenth * (int) imageSize / 10 + 255) / 256) * 128;
        EXPECT_EQ (withoutTime (lines[2 + tenth]), "File Write Start...  Address:0x" + juce::String::toHexString (words)) << tenth;
        EXPECT_TRUE (lines[2 + tenth].endsWith ("s  (" + juce::String (tenth * 10) + "%)")) << lines[2 + tenth];
    }
}

TEST (OutputModes, BarDrawsOnTheTerminalInsteadOfTheDataLines)
{
    TempFile file (randomBytes (imageSize));
    CliProcess cli ({ "flash", "--simulate", file.path() }, CliProcess::Stdout::terminal);
    ASSERT_EQ (cli.finish (30000), 0);

    EXPECT_TRUE (cli.output.contains ("[##############################] 100%  64.0/64.0 KiB")) << cli.output;
    EXPECT_FALSE (cli.output.contains ("File Write Start..."));
    EXPECT_FALSE (cli.output.contains ("(10%)"));
}

// A line redrawn in place is cut to the terminal's width: one that wrapped
// left its first screen lines behind at every redraw.
TEST (OutputModes, RedrawnLinesFitANarrowTerminal)
{
    TempFile file (randomBytes (imageSize));
    CliProcess::Launch launch;
    launch.args = { "flash", "--simulate", "--sim-latency", "1", file.path().toStdString() };
    launch.kind = CliProcess::Stdout::terminal;
    launch.columns = 40;
    CliProcess cli (launch);
    ASSERT_EQ (cli.finish (60000), 0);

    int redrawn = 0;

    // Turning each return-and-erase sequence into a line feed makes every redraw a token of its
    // own; otherwise successive drawings would be measured together as one long line.
    for (auto& line : juce::StringArray::fromTokens (cli.output.replace ("\r\x1b[K", "\n"), "\r\n", {}))
    {
        if (line.startsWith ("[#") || line.startsWith ("[-") || line.startsWith ("Wait Flash Erase"))
        {
            ++redrawn;
            // One column less than the terminal's 40, so the last column stays free.
            EXPECT_LE (line.length(), 39) << line;
        }
    }

    // Without this count the test would pass even if no line matched the prefixes above and no
    // width was checked.
    EXPECT_GT (redrawn, 1);
}

TEST (OutputModes, JsonIsOneObjectPerLineEndingWithTheResult)
{
    TempFile file (randomBytes (600));
    CliProcess cli ({ "flash", file.path(), "--simulate", "--json" });
    EXPECT_EQ (cli.finish (30000), 0);

    const auto lines = cli.outputLines();
    ASSERT_GT (lines.size(), 3);

    for (int i = 0; i < lines.size(); ++i)
    {
        EXPECT_TRUE (juce::JSON::parse (lines[i]).isObject()) << lines[i];
        // Only neighbouring lines are compared, and only those with a progress value, so a
        // repeated progress report fails the test while other equal lines do not.
        EXPECT_FALSE (i > 0 && lines[i] == lines[i - 1] && lines[i].contains ("\"progress\"")) << "said twice: " << lines[i];
    }

    EXPECT_EQ (juce::JSON::parse (lines[0])["event"].toString(), "device");
    const auto result = juce::JSON::parse (lines[lines.size() - 1]);
    EXPECT_EQ (result["event"].toString(), "result");
    EXPECT_TRUE ((bool) result["success"]);
    EXPECT_EQ ((int) result["exitStatus"], 0);
    EXPECT_TRUE (result["status"].toString().startsWith ("Update Sucess!"));
    // This is the address where the image starts, not where writing ended: 600 bytes are 300
    // words, which would end at 0x8012c.
    EXPECT_EQ (result["address"].toString(), "0x80000");
}

TEST (Trace, ShowsEveryMessageBothWaysOnStandardError)
{
    TempFile file (randomBytes (600));
    CliProcess cli ({ "flash", "--simulate", "--trace", "-q", file.path() });
    ASSERT_EQ (cli.finish (30000), 0) << cli.errors;

    juce::StringArray sent, received;

    for (auto& line : juce::StringArray::fromLines (cli.errors))
    {
        auto parts = juce::StringArray::fromTokens (line, " ", {});
        parts.removeEmptyStrings();

        // A trace line reads as a time, "ms", the direction and then the bytes, so four parts are
        // the least it can have; other text on standard error is passed over.
        if (parts.size() >= 4 && parts[1] == "ms")
            (parts[2] == "sent" ? sent : received).add (line.fromFirstOccurrenceOf (parts[2], false, false).trim());
    }

    // The handshake, the block header, three data messages; each answered.
    ASSERT_EQ (sent.size(), 5) << cli.errors;
    ASSERT_EQ (received.size(), 5) << cli.errors;
    EXPECT_EQ (sent[0], "F0 7E 7F 06 01 F7");
    EXPECT_EQ (received[0], "F0 7E 7F 06 02 00 11 22 33 44 55 66 53 49 4D 31 F7");
    // SysEx data bytes carry seven bits each, so 00 20 00 00 is 0x20 << 14 = 0x80000, and 00 00 02
    // 2C is 2 * 128 + 44 = 300.
    EXPECT_EQ (sent[1], "F0 00 11 22 44 55 66 04 00 20 00 00 00 00 02 2C 7C F7"); // 300 words at 0x80000
    EXPECT_EQ (received[1], "F0 00 11 22 44 55 66 05 F7");
    EXPECT_TRUE (sent[2].startsWith ("F0 00 11 22 44 55 66 00 00 20 00 00 ")) << sent[2];
    // A 16-bit word needs three 7-bit bytes, so 128 words take 384 of the message's 398 bytes.
    EXPECT_EQ (juce::StringArray::fromTokens (sent[2], " ", {}).size(), 14 + 3 * 128);
    EXPECT_EQ (cli.output.trim(), cli.lastLine()); // standard output keeps only the quiet line
}

TEST (Trace, AsJsonObjectsOfTheirOwnKind)
{
    CliProcess cli ({ "identify", "--simulate", "--trace", "--json" });
    ASSERT_EQ (cli.finish (30000), 0);

    int midi = 0;

    for (auto& line : juce::StringArray::fromLines (cli.errors.trim()))
    {
        const auto object = juce::JSON::parse (line);

        if (! object.isObject())
            continue; // JUCE's own banner in a debug build

        EXPECT_EQ (object["event"].toString(), "midi");
        EXPECT_TRUE (object["direction"].toString() == "sent" || object["direction"].toString() == "received");
        EXPECT_GE ((double) object["ms"], 0.0);
        ++midi;
    }

    // One request and one answer. The exact count also catches a run in which every line was
    // skipped as not being an object.
    EXPECT_EQ (midi, 2);
}
