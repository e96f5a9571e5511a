// --help, made from the declarations: the commands with an example each, the
// options by section, and the exit statuses.
#include "cli/ExitCodes.h"
#include "cli/options/CommandLine.h"
#include "cli/options/Declarations.h"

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

juce::String example (const juce::String& commandLine)
{
    return commandLine.isEmpty() ? juce::String() : juce::String::repeatedString (" ", exampleColumn) + commandLine + "\n";
}
} // namespace

juce::String CommandLine::help()
{
    using namespace Declarations;

    juce::String text = "usage: tonflasher-cli COMMAND [OPTIONS]\n\n"
                        "Writes a firmware image into a USB-MIDI device over MIDI System Exclusive.\n\n"
                        "Commands:\n";

    for (auto& c : commands())
        text += entry (c.name + (c.argument.isNotEmpty() ? " " + c.argument : juce::String()), c.help, textColumn, textWidth) + example (c.example);

    for (auto& section : sections())
    {
        text += "\n" + section.heading + "\n";

        for (auto& item : section.items)
        {
            if (auto* o = std::get_if<OptionDeclaration> (&item))
                text += entry (o->names.joinIntoString (", ") + (o->takesValue() ? " " + o->value : juce::String()), o->help, textColumn, textWidth) + example (o->example);
            else if (auto* n = std::get_if<NoteDeclaration> (&item); n->label.isNotEmpty())
                text += entry (n->label, n->text, textColumn, textWidth);
            else
                text += "  " + wrap (n->text, noteWidth).joinIntoString ("\n  ") + "\n";
        }
    }

    text += "\nExit status:\n";

    for (auto& s : exitStatusMeanings)
        text += entry (juce::String (s.status), s.meaning, statusColumn, statusWidth);

    return text;
}
