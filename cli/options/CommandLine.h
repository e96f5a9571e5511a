#pragma once

#include "cli/options/CliOptions.h"

#include <memory>
#include <optional>

namespace CLI
{
class App;
}

/** tonflasher-cli's command line, as CLI11 holds it: each command declares
    itself into one CLI::App (cli/commands/), which parses the arguments in one
    pass and from which --help and the bash completion are made.
*/
namespace CommandLine
{
/** The program's CLI::App with every command, binding into `options`, which must outlive it. */
std::unique_ptr<CLI::App> makeApp (CliOptions& options);

/** Parses the arguments (without the program's name). On a mistake returns
    nothing and puts into `error` what is wrong, naming the option and what it
    wants.
*/
std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error);

/** The --help text, from the App (HelpText.cpp). */
juce::String help();

/** A bash completion script for the commands and options, with files, ports
    and speeds where they take one, from the App (BashCompletion.cpp).
*/
juce::String bashCompletion();
} // namespace CommandLine
