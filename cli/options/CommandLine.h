#pragma once

#include "cli/options/CliOptions.h"

#include <optional>

/** tonflasher-cli's command line: parsed by CLI11 from the declarations
    (Declarations.cpp), and what is made of them for the user: --help and the
    bash completion.
*/
namespace CommandLine
{
/** Parses the arguments (without the program's name). On a mistake returns
    nothing and puts into `error` what is wrong, naming the option and what it
    wants.
*/
std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error);

/** The --help text (HelpText.cpp). */
juce::String help();

/** A bash completion script for the commands and options, with files, ports
    and speeds where they take one (BashCompletion.cpp).
*/
juce::String bashCompletion();
}
