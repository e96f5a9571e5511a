// --help, made from the CLI::App: the commands with their examples, every
// option once in its section (its CLI11 group), and the exit statuses. What
// belongs to no option (a section's note) is the page's own.
#include "cli/ExitCodes.h"
#include "cli/options/CommandLine.h"
#include "cli/options/SharedOptions.h"

#include <CLI/CLI.hpp>

namespace
{
// clang-format off
constexpr int textColumn    = 24; // where an option's or a command's text begins
constexpr int textWidth     = 53; // its longest line
constexpr int exampleColumn = 26;
constexpr int noteWidth     = 74; // a paragraph's longest line, after its two spaces
constexpr int statusColumn  = 7;  // where an exit status's meaning begins
constexpr int statusWidth   = 71;
// clang-format on

/** A section's text that is not an option's: shown first (with a label, as an
    entry of its own) or last (a paragraph).
*/
struct Note
{
    const std::string& section;
    const char* label; // empty: a paragraph
    const char* text;
    bool first;
};

// clang-format off
const Note notes[] = {
    { SharedOptions::choosingTheDevice, "", "Discovery takes the first input and output whose identifier holds one of the target patterns (on Linux: the USB ids of the port's card and the port's name). flash refuses to guess when several ports are candidates.", false },
    { SharedOptions::output, "(default)", "on a terminal, a progress bar; otherwise the phases, a line at each 10% of the image and the final status line as the window shows it", true },
    { SharedOptions::simulatedFaults, "", "By message number: block headers and data messages counted from 1, resends included.", true },
};
// clang-format on

juce::String textOf (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

juce::StringArray wrap (const juce::String& text, int width)
{
    juce::StringArray lines;
    juce::String line;

    for (auto& word : juce::StringArray::fromTokens (text, " ", {}))
    {
        if (line.isNotEmpty() && line.length() + 1 + word.length() > width)
        {
            lines.add (line);
            line = {};
        }

        line += (line.isEmpty() ? juce::String() : juce::String (" ")) + word;
    }

    if (line.isNotEmpty())
        lines.add (line);

    return lines;
}

// "  HEAD" and the text wrapped at `column`; a head too long for it stands on a line of its own.
juce::String entry (const juce::String& head, const juce::String& text, int column, int width)
{
    const auto lines = wrap (text, width);
    const auto indent = juce::String::repeatedString (" ", column);
    juce::String out = "  " + head;

    if (out.length() > column - 1)
        out += "\n" + indent;
    else
        out += juce::String::repeatedString (" ", column - out.length());

    return out + lines.joinIntoString ("\n" + indent) + "\n";
}

juce::String paragraph (const juce::String& text)
{
    return "  " + wrap (text, noteWidth).joinIntoString ("\n  ") + "\n";
}

/** "-q, --quiet" and the value it takes ("--in N|NAME"). */
juce::String headOf (const CLI::Option& option)
{
    juce::StringArray names;

    for (auto& s : option.get_snames())
        names.add ("-" + textOf (s));

    for (auto& l : option.get_lnames())
        names.add ("--" + textOf (l));

    const bool takesValue = option.get_expected_max() > 0;
    return names.joinIntoString (", ") + (takesValue ? " " + textOf (option.get_type_name()) : juce::String());
}

/** Every command's options, each once, in an order that keeps each command's
    own: an option not seen yet goes after the one its command declared before it.
*/
std::vector<const CLI::Option*> everyOption (const CLI::App& app)
{
    std::vector<const CLI::Option*> order;

    for (const auto* command : app.get_subcommands ({}))
    {
        size_t next = 0;

        for (const auto* option : command->get_options())
        {
            if (option->get_positional())
                continue;

            const auto seen = std::find_if (order.begin(), order.end(), [option] (const CLI::Option* o) { return o->get_name() == option->get_name(); });

            if (seen != order.end())
                next = (size_t) (seen - order.begin()) + 1;
            else
                order.insert (order.begin() + (std::ptrdiff_t) next++, option);
        }
    }

    return order;
}
} // namespace

juce::String CommandLine::help()
{
    CliOptions options;
    const auto app = makeApp (options);

    juce::String text = "usage: tonflasher-cli COMMAND [OPTIONS]\n\n" + textOf (app->get_description()) + "\n\nCommands:\n";

    for (const auto* command : app->get_subcommands ({}))
    {
        auto head = textOf (command->get_name());

        for (const auto* option : command->get_options())
            if (option->get_positional())
                head += " " + textOf (option->get_name (true));

        text += entry (head, textOf (command->get_description()), textColumn, textWidth);

        for (auto& example : juce::StringArray::fromLines (textOf (command->get_footer())))
            text += juce::String::repeatedString (" ", exampleColumn) + example + "\n";
    }

    const auto listed = everyOption (*app);
    std::vector<std::string> sections;

    for (const auto* option : listed)
        if (std::find (sections.begin(), sections.end(), option->get_group()) == sections.end())
            sections.push_back (option->get_group());

    for (auto& section : sections)
    {
        text += "\n" + textOf (section) + ":\n";

        for (auto& note : notes)
            if (note.section == section && note.first)
                text += juce::String (note.label).isEmpty() ? paragraph (note.text) : entry (note.label, note.text, textColumn, textWidth);

        for (const auto* option : listed)
            if (option->get_group() == section)
                text += entry (headOf (*option), textOf (option->get_description()), textColumn, textWidth);

        for (auto& note : notes)
            if (note.section == section && ! note.first)
                text += paragraph (note.text);
    }

    text += "\nExit status:\n";

    for (auto& s : exitStatusMeanings)
        text += entry (juce::String (s.status), s.meaning, statusColumn, statusWidth);

    return text;
}
