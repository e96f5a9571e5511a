/*
 * Feeds word lists straight to CommandLine::parse, without starting a process, and checks both
 * outcomes: an empty optional with a message in the error argument, or filled CliOptions. Refusals
 * are rows of a table run by one parameterised test; accepted lines have tests of their own that
 * read the fields back. The two halves complement each other: a second --port or a --count is
 * refused in the table without --all and accepted below with it.
 */
#include "cli/options/CommandLine.h"

#include <gtest/gtest.h>

// The command line as parsed from the declarations: a mistake is named with
// the option and what it wants, and what is right lands where a command reads it.
namespace
{
struct MistakeCase
{
    // The words after the program name, command first. The row with {} stands for a call with no
    // words at all.
    std::vector<const char*> args;
    // The whole message, not a part of it: it is compared for equality, so quotes, punctuation and
    // the order in which options are named all count.
    const char* error;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// MistakeCase. A failing row is then shown as its command line, such as flash a.bin --retry 101,
// instead of as raw bytes.
void PrintTo (const MistakeCase& c, std::ostream* os) { *os << juce::StringArray (c.args.data(), (int) c.args.size()).joinIntoString (" "); }

class CommandLineMistakes : public testing::TestWithParam<MistakeCase>
{};
} // namespace

TEST_P (CommandLineMistakes, AreNamedWithWhatTheOptionWants)
{
    juce::String error;
    // The count is passed because the vector has no closing null pointer for StringArray to stop
    // at. For the row with no words it is 0, and data() is then not read.
    const auto parsed = CommandLine::parse (juce::StringArray (GetParam().args.data(), (int) GetParam().args.size()), error);

    EXPECT_FALSE (parsed.has_value());
    EXPECT_EQ (error, GetParam().error);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, CommandLineMistakes, testing::Values (
    MistakeCase { {},                                                   "no command given" },
    MistakeCase { { "frobnicate" },                                     "unknown command \"frobnicate\"" },
    MistakeCase { { "flash" },                                          "flash needs exactly one FILE" },
    MistakeCase { { "flash", "a.bin", "b.bin" },                        "flash needs exactly one FILE" },
    MistakeCase { { "list", "x" },                                      "list takes no arguments" },
    MistakeCase { { "list", "--bogus" },                                "unknown option --bogus" },
    MistakeCase { { "--json", "list" },                                 "--json goes after the command: tonflasher-cli COMMAND [OPTIONS]" },
    MistakeCase { { "identify", "--address", "1" },                     "--address belongs to flash" },
    MistakeCase { { "inspect", "a.bin", "--wait", "1" },                "--wait belongs to identify and flash" },
    MistakeCase { { "flash", "a.bin", "--address", "0x8O000" },         "--address: needs a hexadecimal word address such as 0x80000, not \"0x8O000\"" },
    MistakeCase { { "flash", "a.bin", "--retry" },                      "--retry: needs a value" },
    MistakeCase { { "flash", "a.bin", "--retry", "101" },               "--retry: needs a number of further attempts from 0 to 100, not \"101\"" },
    MistakeCase { { "flash", "a.bin", "--all=1" },                      "--all takes no value" },
    MistakeCase { { "flash", "a.bin", "--count", "2" },                 "--count requires --all" },
    MistakeCase { { "flash", "a.bin", "--all", "--in", "x" },           "--in excludes --all" },
    MistakeCase { { "flash", "a.bin", "--json", "-q" },                 "--quiet excludes --json" },
    MistakeCase { { "flash", "a.bin", "--baud", "9600" },               "--baud requires --port" },
    MistakeCase { { "flash", "a.bin", "--sim-latency", "1" },           "--sim-latency requires --simulate" },
    MistakeCase { { "serve", "p", "--simulate" },                       "--simulate belongs to list, identify and flash" },
    MistakeCase { { "flash", "a.bin", "--simulate", "--sim-abort", "2:5" }, "--sim-abort: codes 5 (acknowledge) and 6 (refuse) are not aborts" },
    MistakeCase { { "flash", "a.bin", "--port", "a", "--port", "b" },   "--port names one stream; several belong to flash --all" },
    MistakeCase { { "flash", "a.bin", "--simulate", "--sim-devices", "2", "--sim-faults-on", "3" }, "--sim-faults-on names simulated device 3 of 2" },
    // A value is never taken from the option after it, nor left empty; a flag takes none.
    MistakeCase { { "flash", "a.bin", "--simulate", "--log", "--no-log" }, "--log: needs a value, not the option --no-log" },
    MistakeCase { { "flash", "a.bin", "--in", "--all" },                "--in: needs a value, not the option --all" },
    MistakeCase { { "flash", "a.bin", "--log=" },                       "--log: needs a value" },
    MistakeCase { { "flash", "a.bin", "--log", "" },                    "--log: needs a value, not an empty one" },
    MistakeCase { { "flash", "a.bin", "--quiet=yes" },                  "--quiet takes no value" },
    MistakeCase { { "flash", "a.bin", "--all=1" },                      "--all takes no value" },
    MistakeCase { { "flash", "--help=false" },                          "--help takes no value" },
    MistakeCase { { "--version=x" },                                    "--version takes no value" },
    MistakeCase { { "flash", "a.bin", "--simulate", "--dump-flash", "--", "x" }, "--dump-flash: needs a value, not the option --" },
    MistakeCase { { "flash", "a.bin", "-q=" },                          "unknown option -=" },
    // Nor from --help, -h, --version or --, with or without help elsewhere on the line.
    MistakeCase { { "flash", "a.bin", "--log", "--help" },              "--log: needs a value, not the option --help" },
    MistakeCase { { "flash", "a.bin", "--help", "--log", "--help" },    "--log: needs a value, not the option --help" },
    MistakeCase { { "flash", "a.bin", "--simulate", "--dump-flash", "-h" }, "--dump-flash: needs a value, not the option -h" },
    MistakeCase { { "identify", "--in", "--version" },                  "--in: needs a value, not the option --version" },
    MistakeCase { { "flash", "a.bin", "--log", "--" },                  "--log: needs a value, not the option --" },
    MistakeCase { { "flash", "a.bin", "--", "--help" },                 "flash needs exactly one FILE" },
    MistakeCase { { "flash", "a.bin", "--wait", "." },                  "--wait: needs a number of seconds, not \".\"" },
    MistakeCase { { "flash", "" },                                      "flash: needs a FILE, not an empty one" },
    MistakeCase { { "samples", "" },                                    "samples: needs a DIR, not an empty one" }));
// clang-format on

TEST (CommandLine, ValuesLandWhereTheCommandsReadThem)
{
    juce::String error;
    // Covers both spellings of a value, --port /a and --port=/b, and an address with and without
    // 0x. Two ports and --count 2 pass here because --all is given.
    const auto o = CommandLine::parse ({ "flash", "fw.bin", "--all", "--port", "/a", "--port=/b", "--address", "40000", "--address", "0x90000",
                                         "--retry", "2", "--count", "2" },
                                       error);
    // ASSERT, since the lines below dereference o, which is undefined for an empty optional.
    ASSERT_TRUE (o.has_value()) << error;

    EXPECT_EQ (o->command, "flash");
    EXPECT_EQ (o->path, "fw.bin");
    EXPECT_TRUE (o->flash.all);
    // Repeated ports add up in the order given, unlike --address, where 40000 is read as
    // hexadecimal 0x40000 and then replaced by 0x90000.
    EXPECT_EQ (o->ports.streamPaths.joinIntoString (" "), "/a /b");
    EXPECT_EQ (o->flash.address, 0x90000u) << "given twice, the last counts";
    EXPECT_TRUE (o->flash.addressGiven);
    EXPECT_EQ (o->flash.retries, 2);
    EXPECT_EQ (o->flash.unitCount, 2);

    // Without --simulate the simulated device's options are refused; with it they are taken.
    EXPECT_FALSE (o->simulation.simulate);
    // After -- the word -x is no longer an option but a second FILE beside fw.bin, so the line is
    // refused for its file count.
    const auto simulated = CommandLine::parse ({ "flash", "fw.bin", "--simulate", "--sim-late", "3:25.5", "--", "-x" }, error);
    EXPECT_FALSE (simulated.has_value()) << "one FILE only";
    const auto late = CommandLine::parse ({ "flash", "--simulate", "--sim-late", "3:25.5", "--", "-fw.bin" }, error);
    ASSERT_TRUE (late.has_value()) << error;
    EXPECT_EQ (late->path, "-fw.bin") << "after --, a file may begin with a dash";
    // 3:25.5 is split at the colon into the key 3 and the value 25.5. That value is exact in
    // binary, so it can be compared without a tolerance.
    EXPECT_EQ (late->simulation.faults.late.at (3), 25.5);
}

// None of these lines would pass otherwise: two name no command and flash lacks its FILE. The
// precedence has limits, shown in the table: --log --help is refused for the missing value, and
// after -- the word --help counts as a file.
TEST (CommandLine, HelpAndVersionWinOverTheRest)
{
    juce::String error;
    // value_or turns a refused line into default options instead of an undefined dereference. The
    // check then fails, provided help is false in a default CliOptions.
    EXPECT_TRUE (CommandLine::parse ({ "--help" }, error).value_or (CliOptions()).help);
    EXPECT_TRUE (CommandLine::parse ({ "flash", "--help" }, error).value_or (CliOptions()).help) << "a command's own --help";
    EXPECT_TRUE (CommandLine::parse ({ "--version" }, error).value_or (CliOptions()).version);
}
