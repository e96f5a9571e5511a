#pragma once

#include "cli/options/CliOptions.h"

#include <functional>
#include <variant>
#include <vector>

/** Every command and option of tonflasher-cli, declared once (Declarations.cpp):
    its names, its value, its help text, the commands that take it, what it
    excludes or needs, how its value is read and checked, and what a shell
    completes for it. The parser (CommandLine.cpp), --help (HelpText.cpp) and
    the bash completion (BashCompletion.cpp) are all made from these.
*/
namespace Declarations
{
/** The commands, as bits: an option says which of them take it. */
enum Command : unsigned
{
    // clang-format off
    list     = 1u << 0,
    identify = 1u << 1,
    inspect  = 1u << 2,
    flash    = 1u << 3,
    samples  = 1u << 4,
    serve    = 1u << 5,
    // clang-format on
};

constexpr unsigned everyCommand = list | identify | inspect | flash | samples | serve;

/** What a value is, for what a shell offers to complete it. */
enum class ValueKind
{
    text,       // nothing to offer
    imageFile,  // a firmware file (*.bin first)
    folder,     // a folder
    path,       // any path: a file, a device, a socket
    inputPort,  // a MIDI input's number in 'list'
    outputPort, // a MIDI output's number in 'list'
    speed       // a serial line's speed
};

struct CommandDeclaration
{
    Command command;
    juce::String name;
    juce::String argument; // "FILE", "DIR", "PATH", or empty for none
    ValueKind argumentKind = ValueKind::text;
    juce::String help, example;
};

struct OptionDeclaration
{
    juce::StringArray names; // as typed, short before long: "-q", "--quiet"
    juce::String value;      // as --help shows it ("N|NAME"); empty for a flag
    juce::String help;
    unsigned commands = 0;
    ValueKind kind = ValueKind::text;
    bool repeatable = false;    // may be given several times, each kept; otherwise the last counts
    juce::StringArray excludes; // options it cannot go with, by long name (in the commands that take both)
    juce::StringArray needs;    // options it needs, likewise
    juce::String example;       // a command line --help shows under it

    /** Takes the value (empty for a flag) into the options; returns what is
        wrong with it ("needs ..."), or nothing.
    */
    std::function<juce::String (CliOptions&, const juce::String&)> take;

    juce::String longName() const { return names[names.size() - 1]; }
    bool takesValue() const { return value.isNotEmpty(); }
};

/** A part of --help that is not an option: a paragraph, or a label with its text. */
struct NoteDeclaration
{
    juce::String label, text;
};

struct Section
{
    juce::String heading;
    std::vector<std::variant<OptionDeclaration, NoteDeclaration>> items;
};

const std::vector<CommandDeclaration>& commands();
const std::vector<Section>& sections();

/** Every option, in the order --help lists them. */
std::vector<const OptionDeclaration*> options();

/** The names of the commands in `commands`, as --help and messages say them ("identify and flash"). */
juce::String namesOf (unsigned commands);

/** What must hold between several options once each is taken: the problem, or nothing. */
juce::String checkTogether (const CliOptions& options);
}
