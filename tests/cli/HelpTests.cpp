/*
 * Runs the program with --help and compares its output with the README's fenced copy, character
 * for character, then looks for an example line for each listed command.
 */
#include "cli/CliProcess.h"

#include <gtest/gtest.h>

// The README quotes --help; the program's own text is the one that counts.
TEST (Help, ReadmeQuotesTheProgramsOwnHelp)
{
    const auto readme = juce::File (TONFLASHER_README_PATH).loadFileAsString().replace ("\r\n", "\n");
    const auto marker = readme.indexOf ("Its `--help`:");
    ASSERT_GE (marker, 0) << "the README has no copy of --help";

    // The search starts at the marker, so an earlier fence is not taken; the 4 steps over the
    // three backticks and their line feed.
    const auto blockStart = readme.indexOf (marker, "```\n") + 4;
    const auto blockEnd = readme.indexOf (blockStart, "```");
    ASSERT_GT (blockEnd, blockStart);

    CliProcess cli ({ "--help" });
    ASSERT_EQ (cli.finish (10000), 0);
    EXPECT_EQ (readme.substring (blockStart, blockEnd), cli.output);
}

TEST (Help, EveryCommandHasAnExample)
{
    CliProcess cli ({ "--help" });
    ASSERT_EQ (cli.finish (10000), 0);

    for (auto* command : { "list", "identify", "inspect", "flash", "samples", "serve" })
        EXPECT_TRUE (cli.output.contains (juce::String ("\n                          tonflasher-cli ") + command)) << command;
}
