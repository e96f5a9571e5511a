#include "cli/options/CommandLine.h"
#include "cli/commands/Flash.h"
#include "cli/commands/Identify.h"
#include "cli/commands/Inspect.h"
#include "cli/commands/List.h"
#include "cli/commands/Samples.h"
#include "cli/commands/Serve.h"
#include "cli/options/SharedOptions.h"

#include <CLI/CLI.hpp>

namespace
{
juce::String textOf (const std::string& s)
{
    return juce::String::fromUTF8 (s.data(), (int) s.size());
}

bool isOption (const std::string& argument)
{
    return argument.size() > 1 && argument[0] == '-';
}

/** The commands whose options include this name ("--address"), as a message names them. */
juce::String commandsTaking (const CLI::App& app, const std::string& name)
{
    juce::StringArray names;

    for (const auto* command : app.get_subcommands ({}))
        if (command->get_option_no_throw (name) != nullptr)
            names.add (command->get_name());

    if (names.size() < 2)
        return names.joinIntoString ({});

    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

const CLI::App* parsedCommand (const CLI::App& app)
{
    for (const auto* command : app.get_subcommands ({}))
        if (command->parsed())
            return command;

    return nullptr;
}

const CLI::Option* argumentOf (const CLI::App& command)
{
    for (const auto* option : command.get_options())
        if (option->get_positional())
            return option;

    return nullptr;
}

/** What an argument CLI11 left over means: one too many for the command, an
    option of another command or of none, an option given before the command.
*/
juce::String leftOver (const CLI::App& app, const CLI::App* command, const std::string& argument)
{
    const auto name = argument.substr (0, argument.find ('='));

    if (! isOption (argument))
    {
        if (command == nullptr)
            return "unknown command \"" + textOf (argument) + "\"";

        const auto* wanted = argumentOf (*command);
        return textOf (command->get_name()) + (wanted != nullptr ? " needs exactly one " + textOf (wanted->get_name (true)) : juce::String (" takes no arguments"));
    }

    const auto takers = commandsTaking (app, name);

    if (takers.isEmpty())
        return "unknown option " + textOf (argument);

    if (command == nullptr)
        return textOf (name) + " goes after the command: tonflasher-cli COMMAND [OPTIONS]";

    return textOf (name) + " belongs to " + takers;
}

/** What CLI11 left over, where it stopped: before the command (the program's own), or within it. */
std::vector<std::string> leftOverIn (const CLI::App& app, const CLI::App* command)
{
    auto left = app.remaining (false);

    if (left.empty() && command != nullptr)
        left = command->remaining (false);

    left.erase (std::remove (left.begin(), left.end(), "--"), left.end());
    return left;
}

// CLI11's words for the mistakes it finds, where ours say more.
juce::String describe (const CLI::ParseError& e, const CLI::App& app)
{
    const auto what = textOf (e.what());
    const auto* command = parsedCommand (app);
    const auto left = leftOverIn (app, command);
    const bool beforeCommand = app.remaining_size (false) > 0;

    // An argument nothing took (an option of another command, or of none)
    // comes first: the value after it may have been taken for an argument.
    if (! left.empty())
        return leftOver (app, beforeCommand ? nullptr : command, left.front());

    if (dynamic_cast<const CLI::RequiredError*> (&e) != nullptr)
    {
        if (command == nullptr)
            return left.empty() ? juce::String ("no command given") : leftOver (app, nullptr, left.front());

        if (const auto* wanted = argumentOf (*command))
            return textOf (command->get_name()) + " needs exactly one " + textOf (wanted->get_name (true));
    }

    if (dynamic_cast<const CLI::ArgumentMismatch*> (&e) != nullptr)
    {
        const auto name = what.upToFirstOccurrenceOf (" ", false, false).upToFirstOccurrenceOf (":", false, false);

        if (what.contains ("flag override"))
            return (name.startsWith ("-") ? name : (name.length() == 1 ? "-" : "--") + name) + " takes no value";

        return name + ": needs a value";
    }

    return what;
}
} // namespace

namespace CommandLine
{
std::unique_ptr<CLI::App> makeApp (CliOptions& o)
{
    auto app = std::make_unique<CLI::App> ("Writes a firmware image into a USB-MIDI device over MIDI System Exclusive.", "tonflasher-cli");

    // Options are --x and -x only, on every platform (CLI11 takes /x for one on Windows).
    app->allow_windows_style_options (false);
    app->require_subcommand (1);
    SharedOptions::addHelpAndVersion (*app);

    addListCommand (*app, o);
    addIdentifyCommand (*app, o);
    addInspectCommand (*app, o);
    addFlashCommand (*app, o);
    addSamplesCommand (*app, o);
    addServeCommand (*app, o);
    return app;
}

std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error)
{
    CliOptions o;
    const auto app = makeApp (o);
    std::vector<std::string> reversed;

    for (int i = args.size(); --i >= 0;)
        reversed.push_back (args[i].toStdString());

    try
    {
        app->parse (reversed);
    }
    catch (const CLI::CallForHelp&)
    {
        o.help = true;
        return o;
    }
    catch (const CLI::CallForVersion&)
    {
        o.version = true;
        return o;
    }
    catch (const CLI::ParseError& e)
    {
        error = describe (e, *app);
        return std::nullopt;
    }

    o.command = textOf (parsedCommand (*app)->get_name());
    return o;
}
} // namespace CommandLine
