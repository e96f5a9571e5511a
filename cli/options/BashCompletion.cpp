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
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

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
    const auto value = textOf (option.get_positional() ? option.get_name (true) : option.get_type_name());
    const auto name = textOf (option.get_name());

    if (option.get_positional() && value == "FILE")
        return "_tonflasher_cli_images";

    if (value == "DIR")
        return "mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";

    if (value == "FILE" || value == "PATH")
        return "mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";

    if (value == "N|NAME")
        return "mapfile -t COMPREPLY < <(compgen -W \"$(_tonflasher_cli_ports " + juce::String (name == "--in" ? "inputs" : "outputs") + ")\" -- \"$cur\")";

    if (value == "RATE")
        return "mapfile -t COMPREPLY < <(compgen -W \"" + juce::String (speeds) + "\" -- \"$cur\")";

    return ":";
}
} // namespace

juce::String CommandLine::bashCompletion()
{
    CliOptions options;
    const auto app = makeApp (options);
    juce::StringArray commandNames, valueCases;
    juce::String optionCases, argumentCases;

    for (const auto* command : app->get_subcommands ({}))
    {
        const auto name = textOf (command->get_name());
        juce::StringArray names;
        commandNames.add (name);

        for (const auto* option : command->get_options())
        {
            if (option->get_positional())
            {
                argumentCases << "        " << name << ") " << completionFor (*option) << " ;;\n";
                continue;
            }

            names.addArray (namesOf (*option));

            // A value's completion is the same in every command that takes it.
            if (option->get_expected_max() > 0)
                valueCases.addIfNotAlreadyThere ("        " + namesOf (*option).joinIntoString ("|") + ") " + completionFor (*option) + "; return ;;");
        }

        optionCases << "            " << name << ") mapfile -t COMPREPLY < <(compgen -W \"" << names.joinIntoString (" ") << "\" -- \"$cur\") ;;\n";
    }

    juce::String s;
    s << "# bash completion for tonflasher-cli, made from its own command line: each\n"
         "# command's options, and files, folders, MIDI ports and speeds where an\n"
         "# option or a command takes one; after \"--\", the command's argument only.\n"
         "\n"
         "# The numbers of the MIDI inputs or outputs (\"inputs\" or \"outputs\") as 'list'\n"
         "# shows them, with the options on the line that change the list.\n"
         "_tonflasher_cli_ports()\n"
         "{\n"
         "    local changes=() i\n"
         "    for (( i = 1; i < ${#COMP_WORDS[@]}; i++ )); do\n"
         "        case \"${COMP_WORDS[i]}\" in\n"
         "            --simulate|--sim-devices=*) changes+=(\"${COMP_WORDS[i]}\") ;;\n"
         "            --sim-devices) changes+=(--sim-devices \"${COMP_WORDS[i + 1]}\") ;;\n"
         "        esac\n"
         "    done\n"
         "    \"${COMP_WORDS[0]}\" list \"${changes[@]}\" 2>/dev/null | awk -v want=\"$1\" \\\n"
         "        '/^MIDI inputs:/ { side = \"inputs\"; next } /^MIDI outputs:/ { side = \"outputs\"; next }\n"
         "         side == want { sub (/^[*+]/, \" \"); if ($1 ~ /^[0-9]+$/) print $1 }'\n"
         "}\n"
         "\n"
         "# Firmware files (*.bin) and folders; any file when no image is there.\n"
         "_tonflasher_cli_images()\n"
         "{\n"
         "    mapfile -t COMPREPLY < <(compgen -f -X '!*.bin' -- \"$cur\"; compgen -d -- \"$cur\")\n"
         "    (( ${#COMPREPLY[@]} )) || mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")\n"
         "}\n"
         "\n"
         "_tonflasher_cli()\n"
         "{\n"
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev= command= separated= i\n"
         "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "    COMPREPLY=()\n"
         "\n"
         "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
         "        case \"${COMP_WORDS[i]}\" in\n"
         "            --) [[ -n \"$command\" ]] && separated=1 ;;\n"
         "            "
      << commandNames.joinIntoString ("|") << ") [[ -z \"$command\" ]] && command=${COMP_WORDS[i]} ;;\n"
                                              "        esac\n"
                                              "    done\n"
                                              "\n"
                                              "    if [[ -z \"$separated\" ]]; then\n"
                                              "        # The value of the option before the cursor.\n"
                                              "        case \"$prev\" in\n"
      << valueCases.joinIntoString ("\n").replace ("\n        ", "\n            ").replace ("        ", "            ", false)
      << "\n"
         "        esac\n"
         "    fi\n"
         "\n"
         "    if [[ -z \"$command\" ]]; then\n"
         "        if [[ \"$cur\" == -* ]]; then\n"
         "            mapfile -t COMPREPLY < <(compgen -W \"-h --help --version\" -- \"$cur\")\n"
         "        else\n"
         "            mapfile -t COMPREPLY < <(compgen -W \""
      << commandNames.joinIntoString (" ") << "\" -- \"$cur\")\n"
                                              "        fi\n"
                                              "        return\n"
                                              "    fi\n"
                                              "\n"
                                              "    if [[ -z \"$separated\" && \"$cur\" == -* ]]; then\n"
                                              "        case \"$command\" in\n"
      << optionCases
      << "        esac\n"
         "        return\n"
         "    fi\n"
         "\n"
         "    # The command's own argument.\n"
         "    case \"$command\" in\n"
      << argumentCases
      << "    esac\n"
         "}\n"
         "\n"
         "complete -o filenames -F _tonflasher_cli tonflasher-cli\n";

    return s;
}
