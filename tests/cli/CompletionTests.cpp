#include "cli/CliProcess.h"
#include "cli/options/CommandLine.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

// The bash completion is made from the same declarations as --help: it offers
// the same options, and files, folders, ports and speeds where they are taken.
namespace
{
/** What the completion offers for a command line typed up to the cursor (the last word). */
juce::StringArray offered (const juce::File& script, const juce::StringArray& words, const juce::File& workingFolder = {})
{
    juce::String command = "source " + script.getFullPathName().quoted ('\'') + "; COMP_WORDS=(";

    for (auto& w : words)
        command += " " + w.quoted ('\'');

    command += "); COMP_CWORD=" + juce::String (words.size() - 1) + "; _tonflasher_cli; printf '%s\\n' \"${COMPREPLY[@]}\"";

    if (workingFolder != juce::File())
        command = "cd " + workingFolder.getFullPathName().quoted ('\'') + " && " + command;

    juce::ChildProcess bash;

    if (! bash.start (juce::StringArray { "/bin/bash", "--norc", "--noprofile", "-c", command }))
        return {};

    auto lines = juce::StringArray::fromLines (bash.readAllProcessOutput());
    lines.removeEmptyStrings();
    return lines;
}

// The options --help lists: every word that begins an entry's names ("-q, --quiet").
juce::StringArray optionsInHelp()
{
    juce::StringArray names;

    for (auto& line : juce::StringArray::fromLines (CommandLine::help()))
        if (line.startsWith ("  -"))
            for (auto& name : juce::StringArray::fromTokens (line.trim().upToFirstOccurrenceOf ("  ", false, false), ", ", {}))
                if (name.startsWith ("-"))
                    names.addIfNotAlreadyThere (name);

    return names;
}

struct Completion
{
    TempFile place { {} };
    juce::File script = place.folder.getChildFile ("tonflasher-cli.bash");

    Completion() { script.replaceWithText (CommandLine::bashCompletion(), false, false, "\n"); }
};
} // namespace

TEST (BashCompletion, OffersTheOptionsHelpLists)
{
    Completion c;
    juce::StringArray all;

    for (auto* command : { "list", "identify", "inspect", "flash", "samples", "serve" })
        for (auto& option : offered (c.script, { TONFLASHER_CLI_PATH, command, "-" }))
            all.addIfNotAlreadyThere (option);

    auto help = optionsInHelp();
    ASSERT_GT (help.size(), 30) << CommandLine::help();
    help.sort (false);
    all.sort (false);
    EXPECT_EQ (all.joinIntoString (" "), help.joinIntoString (" "));

    // Each command its own: inspect takes no --address, flash does.
    EXPECT_FALSE (offered (c.script, { TONFLASHER_CLI_PATH, "inspect", "--a" }).contains ("--address"));
    EXPECT_TRUE (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "--a" }).contains ("--address"));
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "" }).joinIntoString (" "), "list identify inspect flash samples serve");
}

TEST (BashCompletion, OffersFilesPortsAndSpeedsWhereTheyAreTaken)
{
    Completion c;
    TempFile image (randomBytes (10), "firmware.bin");
    image.folder.getChildFile ("notes.txt").create();
    image.folder.getChildFile ("samples").createDirectory();

    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "--baud", "31" }).joinIntoString (" "), "31250");
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "f" }, image.folder).joinIntoString (" "), "firmware.bin");
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "samples", "" }, image.folder).joinIntoString (" "), "samples");
    EXPECT_TRUE (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "x.bin", "--address", "" }).isEmpty()) << "a hexadecimal address has nothing to offer";

    // The ports by their numbers in 'list', here the simulated device's.
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "identify", "--simulate", "--in", "" }).joinIntoString (" "), "0");
}

// Every port 'list' shows is offered, not only the target candidates (--in
// and --out are for the others), from the list as the options on the line
// make it; after "--" no option is offered.
TEST (BashCompletion, OffersEveryPortListShowsAndNoOptionAfterTheSeparator)
{
    Completion c;
    const auto stub = c.place.folder.getChildFile ("tonflasher-cli");
    const auto asked = c.place.folder.getChildFile ("asked.txt");
    ASSERT_TRUE (stub.replaceWithText ("#!/bin/sh\n"
                                       "echo \"$@\" > '" +
                                           asked.getFullPathName() + "'\n"
                                                                     "printf 'MIDI inputs:\\n  0  Midi Through Port-0  [14-0]\\n* 1  Syrnavelt DFU-MIDI MIDI 1  [20-0]\\n"
                                                                     "+ 2  Other DFU-MIDI  [24-0]\\nMIDI outputs:\\n  0  Midi Through Port-0  [14-0]\\n'\n",
                                       false, false, "\n"));
    ASSERT_TRUE (stub.setExecutePermission (true));

    EXPECT_EQ (offered (c.script, { stub.getFullPathName(), "identify", "--simulate", "--sim-devices", "3", "--in", "" }).joinIntoString (" "), "0 1 2");
    EXPECT_EQ (asked.loadFileAsString().trim(), "list --simulate --sim-devices 3");
    EXPECT_EQ (offered (c.script, { stub.getFullPathName(), "flash", "--out", "" }).joinIntoString (" "), "0");

    // Bash splits "--sim-devices=3" and "--in=" at "=".
    EXPECT_EQ (offered (c.script, { stub.getFullPathName(), "identify", "--sim-devices", "=", "3", "--in", "=", "" }).joinIntoString (" "), "0 1 2");
    EXPECT_EQ (asked.loadFileAsString().trim(), "list --sim-devices 3");
    EXPECT_EQ (offered (c.script, { stub.getFullPathName(), "identify", "--in", "=" }).joinIntoString (" "), "0 1 2");

    // The real list, with three simulated units.
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "--simulate", "--sim-devices", "3", "--in", "" }).joinIntoString (" "), "0 1 2");

    TempFile image (randomBytes (10), "-odd.bin");
    EXPECT_EQ (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "--", "-" }, image.folder).joinIntoString (" "), "-odd.bin");
    EXPECT_TRUE (offered (c.script, { TONFLASHER_CLI_PATH, "flash", "x.bin", "--", "--" }).isEmpty());
}
