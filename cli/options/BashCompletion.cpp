// The bash completion script, made from the CLI::App: each command's own
// options, and for a value what it is by the name it is given (a file, a
// folder, a port, a speed); after "--", only the command's argument.
#include "cli/options/CommandLine.h"

#include <CLI/CLI.hpp>

namespace
{
// The speeds offered for --baud: DIN MIDI's first.
constexpr const char* speeds = "31250 9600 19200 38400 57600 115200";

juce::String textOf (const std::string& s)
{
    // Pointer and length are passed together, so the text needs no terminating zero and keeps
    // non-ASCII characters intact as UTF-8.
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

// CLI11 keeps names without their dashes, so they are put back here. The result serves twice in
// bashCompletion: joined with "|" as a case pattern and joined with spaces as the words to offer,
// so a name must come out exactly as it is typed.
juce::StringArray namesOf (const CLI::Option& option)
{
    juce::StringArray names;

    for (auto& s : option.get_snames())
        names.add ("-" + textOf (s));

    for (auto& l : option.get_lnames())
        names.add ("--" + textOf (l));

    return names;
}

/** What completes a value, by what it is called (its name in --help: FILE,
    DIR, PATH, N|NAME, RATE), as the body of a case branch.
*/
juce::String completionFor (const CLI::Option& option)
{
    // A positional has its display name where an option has a type name, so both kinds are reduced
    // to one word that the tests below compare. A value name spelled differently in a command's
    // declaration falls through to the last line and completes nothing.
    const auto value = textOf (option.get_positional() ? option.get_name (true) : option.get_type_name());
    // For an option with a long name, CLI11 returns that name with its dashes, which is why the
    // port test below compares with "--in".
    const auto name = textOf (option.get_name());

    // This has to come before the general FILE test below. A command's own argument offers *.bin
    // files and folders first, and any file only when there are none, while an option's FILE
    // offers every file.
    if (option.get_positional() && value == "FILE")
        return "_tonflasher_cli_images";

    if (value == "DIR")
        return "mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";

    if (value == "FILE" || value == "PATH")
        return "mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";

    // Only --in asks for the inputs; another option with this value name gets the outputs. The
    // numbers are fetched when the user presses Tab, by the shell function running the program's
    // 'list', so they follow the devices attached at that moment.
    if (value == "N|NAME")
        return "mapfile -t COMPREPLY < <(compgen -W \"$(_tonflasher_cli_ports " + juce::String (name == "--in" ? "inputs" : "outputs") + ")\" -- \"$cur\")";

    if (value == "RATE")
        return "mapfile -t COMPREPLY < <(compgen -W \"" + juce::String (speeds) + "\" -- \"$cur\")";

    // The shell's no-op: COMPREPLY stays empty as the script set it, so nothing is offered for a
    // value such as a plain number.
    return ":";
}
// The script, around the cases made from the App: @COMMANDS@ ("list|identify|..."),
// @COMMAND_LIST@, @VALUE_CASES@, @OPTION_CASES@ and @ARGUMENT_CASES@.
constexpr const char* script = R"(# bash completion for tonflasher-cli, made from its own command line: each
# command's options, and files, folders, MIDI ports and speeds where an
# option or a command takes one; after "--", the command's argument only.

# The numbers of the MIDI inputs or outputs ("inputs" or "outputs") as 'list'
# shows them, with the options on the line that change the list.
_tonflasher_cli_ports()
{
    local changes=() i
    for (( i = 1; i < ${#COMP_WORDS[@]}; i++ )); do
        case "${COMP_WORDS[i]}" in
            --simulate) changes+=("${COMP_WORDS[i]}") ;;
            --sim-devices) # bash splits "--sim-devices=3" into three words
                [[ "${COMP_WORDS[i + 1]}" == "=" ]] && (( i++ ))
                changes+=(--sim-devices "${COMP_WORDS[i + 1]}") ;;
        esac
    done
    "${COMP_WORDS[0]}" list "${changes[@]}" 2>/dev/null | awk -v want="$1" \
        '/^MIDI inputs:/ { side = "inputs"; next } /^MIDI outputs:/ { side = "outputs"; next }
         side == want { sub (/^[*+]/, " "); if ($1 ~ /^[0-9]+$/) print $1 }'
}

# Firmware files (*.bin) and folders; any file when no image is there.
_tonflasher_cli_images()
{
    mapfile -t COMPREPLY < <(compgen -f -X '!*.bin' -- "$cur"; compgen -d -- "$cur")
    (( ${#COMPREPLY[@]} )) || mapfile -t COMPREPLY < <(compgen -f -- "$cur")
}

_tonflasher_cli()
{
    local cur=${COMP_WORDS[COMP_CWORD]} prev= command= separated= i
    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD - 1]}
    COMPREPLY=()

    # "--in=0": bash splits it at "=" (COMP_WORDBREAKS), the cursor on "=" or after it.
    if [[ "$cur" == "=" ]]; then
        cur= prev=${COMP_WORDS[COMP_CWORD - 1]}
    elif [[ "$prev" == "=" ]] && (( COMP_CWORD > 1 )); then
        prev=${COMP_WORDS[COMP_CWORD - 2]}
    fi

    for (( i = 1; i < COMP_CWORD; i++ )); do
        case "${COMP_WORDS[i]}" in
            --) [[ -n "$command" ]] && separated=1 ;;
            @COMMANDS@) [[ -z "$command" ]] && command=${COMP_WORDS[i]} ;;
        esac
    done

    if [[ -z "$separated" ]]; then
        # The value of the option before the cursor.
        case "$prev" in
@VALUE_CASES@        esac
    fi

    if [[ -z "$command" ]]; then
        if [[ "$cur" == -* ]]; then
            mapfile -t COMPREPLY < <(compgen -W "-h --help --version" -- "$cur")
        else
            mapfile -t COMPREPLY < <(compgen -W "@COMMAND_LIST@" -- "$cur")
        fi
        return
    fi

    if [[ -z "$separated" && "$cur" == -* ]]; then
        case "$command" in
@OPTION_CASES@        esac
        return
    fi

    # The command's own argument.
    case "$command" in
@ARGUMENT_CASES@    esac
}

complete -o filenames -F _tonflasher_cli tonflasher-cli
)";
} // namespace

// Walks the commands of a freshly made App, turns their options into lines of bash, and puts those
// lines into the script in place of its markers. No arguments are parsed here; the App serves only
// as a description.
juce::String CommandLine::bashCompletion()
{
    // Declared before the App, which binds into it, and therefore destroyed after it.
    CliOptions options;
    const auto app = makeApp (options);
    juce::StringArray commandNames, valueCases;
    juce::String optionCases, argumentCases;

    // With an empty filter CLI11 returns every subcommand. The call without an argument would
    // return only those parsed, and here nothing has been parsed.
    for (const auto* command : app->get_subcommands ({}))
    {
        const auto name = textOf (command->get_name());
        juce::StringArray names;
        commandNames.add (name);

        for (const auto* option : command->get_options())
        {
            if (option->get_group().empty())
                continue; // hidden

            // A positional goes into the argument cases and must not reach the option words, where
            // its name would be offered as if it could be typed. A command without one gets no
            // argument case, so its argument completes to nothing.
            if (option->get_positional())
            {
                argumentCases << "        " << name << ") " << completionFor (*option) << " ;;\n";
                continue;
            }

            // Flags and options with a value are both offered by name. Only those that take a
            // value also get a case below, keyed on the word before the cursor; identical cases
            // from several commands collapse into one, and where they differ the first one wins in
            // bash.
            names.addArray (namesOf (*option));

            // A value's completion is the same in every command that takes it.
            if (option->get_expected_max() > 0)
                valueCases.addIfNotAlreadyThere ("            " + namesOf (*option).joinIntoString ("|") + ") " + completionFor (*option) + "; return ;;\n");
        }

        // Each command gets one branch, even when it has no options. The names are placed inside
        // double quotes in the script, so they must not contain quotes or shell expansions.
        optionCases << "            " << name << ") mapfile -t COMPREPLY < <(compgen -W \"" << names.joinIntoString (" ") << "\" -- \"$cur\") ;;\n";
    }

    // The case markers share a line with the "esac" that follows them, so each generated line
    // brings its own newline, and an empty list still leaves a valid case statement. Replacements
    // run one after another over the whole text, so an inserted name must not itself contain a
    // later marker.
    return juce::String (script)
        .replace ("@COMMANDS@", commandNames.joinIntoString ("|"))
        .replace ("@COMMAND_LIST@", commandNames.joinIntoString (" "))
        .replace ("@VALUE_CASES@", valueCases.joinIntoString ({}))
        .replace ("@OPTION_CASES@", optionCases)
        .replace ("@ARGUMENT_CASES@", argumentCases);
}
