// The bash completion script, made from the declarations: each command's own
// options, and for a value what it is (a file, a folder, a port, a speed).
#include "cli/options/CommandLine.h"
#include "cli/options/Declarations.h"

namespace
{
using namespace Declarations;

// The speeds offered for --baud: DIN MIDI's first.
constexpr const char* speeds = "31250 9600 19200 38400 57600 115200";

// What completes a value of this kind, as the body of a case branch.
juce::String completionFor (ValueKind kind)
{
    switch (kind)
    {
        // clang-format off
        case ValueKind::imageFile:  return "_tonflasher_cli_images";
        case ValueKind::folder:     return "mapfile -t COMPREPLY < <(compgen -d -- \"$cur\")";
        case ValueKind::path:       return "mapfile -t COMPREPLY < <(compgen -f -- \"$cur\")";
        case ValueKind::inputPort:  return "mapfile -t COMPREPLY < <(compgen -W \"$(_tonflasher_cli_ports inputs)\" -- \"$cur\")";
        case ValueKind::outputPort: return "mapfile -t COMPREPLY < <(compgen -W \"$(_tonflasher_cli_ports outputs)\" -- \"$cur\")";
        case ValueKind::speed:      return "mapfile -t COMPREPLY < <(compgen -W \"" + juce::String (speeds) + "\" -- \"$cur\")";
        case ValueKind::text:       return ":";
            // clang-format on
    }

    return ":";
}

juce::String optionsOf (unsigned command)
{
    juce::StringArray names;

    for (auto* d : options())
        if ((d->commands & command) != 0)
            names.addArray (d->names);

    return names.joinIntoString (" ");
}
} // namespace

juce::String CommandLine::bashCompletion()
{
    juce::StringArray commandNames;

    for (auto& c : commands())
        commandNames.add (c.name);

    juce::String s;
    s << "# bash completion for tonflasher-cli, made from its own declarations of its\n"
         "# commands and options: each command's options, and files, folders, MIDI\n"
         "# ports and speeds where an option or a command takes one.\n"
         "\n"
         "# The numbers of the MIDI inputs or outputs (\"inputs\" or \"outputs\") as 'list' shows them.\n"
         "_tonflasher_cli_ports()\n"
         "{\n"
         "    local simulate=\n"
         "    [[ \" ${COMP_WORDS[*]} \" == *\" --simulate \"* ]] && simulate=--simulate\n"
         "    \"${COMP_WORDS[0]}\" list $simulate 2>/dev/null | awk -v want=\"$1\" \\\n"
         "        '/^MIDI inputs:/ { side = \"inputs\"; next } /^MIDI outputs:/ { side = \"outputs\"; next } side == want && $2 ~ /^[0-9]+$/ { print $2 }'\n"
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
         "    local cur=${COMP_WORDS[COMP_CWORD]} prev= command= i\n"
         "    (( COMP_CWORD > 0 )) && prev=${COMP_WORDS[COMP_CWORD - 1]}\n"
         "    COMPREPLY=()\n"
         "\n"
         "    for (( i = 1; i < COMP_CWORD; i++ )); do\n"
         "        case \"${COMP_WORDS[i]}\" in\n"
         "            "
      << commandNames.joinIntoString ("|") << ") command=${COMP_WORDS[i]}; break ;;\n"
                                              "        esac\n"
                                              "    done\n"
                                              "\n"
                                              "    # The value of the option before the cursor.\n"
                                              "    case \"$prev\" in\n";

    for (auto* d : options())
        if (d->takesValue())
            s << "        " << d->names.joinIntoString ("|") << ") " << completionFor (d->kind) << "; return ;;\n";

    s << "    esac\n"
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
                                              "    if [[ \"$cur\" == -* ]]; then\n"
                                              "        case \"$command\" in\n";

    for (auto& c : commands())
        s << "            " << c.name << ") mapfile -t COMPREPLY < <(compgen -W \"" << optionsOf (c.command) << "\" -- \"$cur\") ;;\n";

    s << "        esac\n"
         "        return\n"
         "    fi\n"
         "\n"
         "    # The command's own argument.\n"
         "    case \"$command\" in\n";

    for (auto& c : commands())
        if (c.argument.isNotEmpty())
            s << "        " << c.name << ") " << completionFor (c.argumentKind) << " ;;\n";

    s << "    esac\n"
         "}\n"
         "\n"
         "complete -o filenames -F _tonflasher_cli tonflasher-cli\n";

    return s;
}
