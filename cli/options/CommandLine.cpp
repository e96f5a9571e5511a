#include "cli/options/CommandLine.h"
#include "cli/options/Declarations.h"

#include <CLI/CLI.hpp>

#include <algorithm>

namespace CommandLine
{
namespace
{
using namespace Declarations;

// CLI11 names the option whose value is wrong; the rest is the declaration's own words.
[[noreturn]] void refuse (const OptionDeclaration& d, const juce::String& problem)
{
    throw CLI::ValidationError (d.longName().toStdString(), problem.toStdString());
}

std::string cliNames (const OptionDeclaration& d)
{
    return d.names.joinIntoString (",").toStdString();
}

/** Adds an option to one command, to take its value into `o` as it is parsed. */
CLI::Option* addTo (CLI::App& command, const OptionDeclaration& d, CliOptions& o)
{
    const auto take = [&d, &o] (const std::string& value) {
        if (const auto problem = d.take (o, juce::String (juce::CharPointer_UTF8 (value.c_str()))); problem.isNotEmpty())
            refuse (d, problem);
    };

    if (! d.takesValue())
        return command.add_flag_callback (
                          cliNames (d), [take] { take ({}); }, d.help.toStdString())
            ->disable_flag_override();

    if (d.repeatable)
    {
        return command.add_option_function<std::vector<std::string>> (
                          cliNames (d), [take] (const std::vector<std::string>& values) {
                              for (auto& v : values)
                                  take (v);
                          },
                          d.help.toStdString())
            ->type_name (d.value.toStdString())
            ->expected (1)
            ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll);
    }

    // Given twice, the last counts.
    return command.add_option_function<std::string> (cliNames (d), take, d.help.toStdString())
        ->type_name (d.value.toStdString())
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
}

const OptionDeclaration* declarationNamed (const juce::String& name)
{
    for (auto* d : options())
        if (d->names.contains (name))
            return d;

    return nullptr;
}

/** What an argument left over by CLI11 means: an option of another command,
    an unknown one, or one argument too many.
*/
juce::String leftOver (const juce::String& argument, bool positional, const CommandDeclaration* command)
{
    if (command == nullptr)
    {
        if (! argument.startsWith ("-") || argument == "-")
            return "unknown command \"" + argument + "\"";

        if (declarationNamed (argument.upToFirstOccurrenceOf ("=", false, false)) != nullptr)
            return argument + " goes after the command: tonflasher-cli COMMAND [OPTIONS]";

        return "unknown option " + argument;
    }

    if (! positional && argument.startsWith ("-") && argument != "-")
    {
        const auto name = argument.upToFirstOccurrenceOf ("=", false, false);

        if (const auto* d = declarationNamed (name))
            return name + " belongs to " + namesOf (d->commands);

        return "unknown option " + argument;
    }

    if (command->argument.isEmpty())
        return command->name + " takes no arguments";

    return command->name + " needs exactly one " + command->argument;
}

// CLI11's words for the mistakes it finds itself, where ours say more.
juce::String describe (const CLI::ParseError& e, const CommandDeclaration* command)
{
    const auto what = juce::String::fromUTF8 (e.what());
    const juce::String kind (e.get_name());

    if (kind == "RequiredError" && command != nullptr && command->argument.isNotEmpty())
        return command->name + " needs exactly one " + command->argument;

    if (kind == "ArgumentMismatch" && what.contains ("flag override"))
        return "--" + what.upToFirstOccurrenceOf (" ", false, false) + " takes no value";

    if (kind == "ArgumentMismatch")
        return what.upToFirstOccurrenceOf (":", false, false) + " needs a value";

    return what;
}

/** What CLI11 would take without a word: a flag given a value (--quiet=true),
    an option whose value is missing, empty or another option (--log --no-log
    would write a file named "--no-log"). Up to the "--" that ends the options.
*/
juce::String valueProblem (const juce::StringArray& args)
{
    for (int i = 0; i < args.size() && args[i] != "--"; ++i)
    {
        const auto& arg = args[i];

        if (! arg.startsWith ("-") || arg == "-")
            continue;

        const bool inline_ = arg.containsChar ('=');
        const auto name = arg.upToFirstOccurrenceOf ("=", false, false);
        const auto* d = declarationNamed (name);

        if (d == nullptr)
            continue;

        if (! d->takesValue())
        {
            if (inline_)
                return d->longName() + " takes no value";

            continue;
        }

        const auto value = inline_ ? arg.fromFirstOccurrenceOf ("=", false, false) : args[i + 1];
        const bool isOption = ! inline_ && value.startsWith ("-") && value != "-";

        if ((! inline_ && i + 1 >= args.size()) || value.isEmpty() || isOption)
            return d->longName() + " needs a value" + (isOption ? ", not the option " + value : juce::String());

        if (! inline_)
            ++i;
    }

    return {};
}
} // namespace

std::optional<CliOptions> parse (const juce::StringArray& args, juce::String& error)
{
    CliOptions o;
    CLI::App app { "tonflasher-cli" };
    app.set_help_flag();
    app.allow_extras();
    app.require_subcommand (0, 1);

    for (auto* d : options())
        if (d->names.contains ("--help") || d->names.contains ("--version"))
            addTo (app, *d, o);

    std::map<CLI::App*, const CommandDeclaration*> declared;

    for (auto& c : commands())
    {
        auto* command = app.add_subcommand (c.name.toStdString(), c.help.toStdString());
        command->set_help_flag();
        command->allow_extras();
        declared[command] = &c;

        if (c.argument.isNotEmpty())
            command->add_option_function<std::string> (c.argument.toStdString(), [&o, &c] (const std::string& v) {
                       if (v.empty())
                           throw CLI::ValidationError (c.name.toStdString(), ("needs a " + c.argument + ", not an empty one").toStdString());

                       o.path = juce::String (juce::CharPointer_UTF8 (v.c_str()));
                   })
                ->required();

        for (auto* d : options())
            if ((d->commands & c.command) != 0)
                addTo (*command, *d, o);

        // What an option excludes or needs, where the command takes both.
        for (auto* d : options())
        {
            auto* option = command->get_option_no_throw (d->longName().toStdString());

            if (option == nullptr)
                continue;

            for (auto& other : d->excludes)
                if (auto* o2 = command->get_option_no_throw (other.toStdString()))
                    option->excludes (o2);

            for (auto& other : d->needs)
                if (auto* o2 = command->get_option_no_throw (other.toStdString()))
                    option->needs (o2);
        }
    }

    const auto separator = args.indexOf ("--");
    const auto asksForHelp = [&] (const juce::String& name) { const auto at = args.indexOf (name); return at >= 0 && (separator < 0 || at < separator); };

    if (! asksForHelp ("--help") && ! asksForHelp ("-h") && ! asksForHelp ("--version"))
    {
        if (const auto problem = valueProblem (args); problem.isNotEmpty())
        {
            error = problem;
            return std::nullopt;
        }
    }

    std::vector<std::string> reversed;

    for (int i = args.size(); --i >= 0;)
        reversed.push_back (args[i].toStdString());

    const CommandDeclaration* command = nullptr;

    try
    {
        app.parse (reversed);
    }
    catch (const CLI::ParseError& e)
    {
        for (auto* sub : app.get_subcommands())
            command = declared[sub];

        // A command line that asks for help or the version gets it, whatever else it holds.
        if (o.help || o.version)
            return o;

        error = describe (e, command);
        return std::nullopt;
    }

    for (auto* sub : app.get_subcommands())
        command = declared[sub];

    if (o.help || o.version)
        return o;

    // What CLI11 left over: within the command, or before it. It keeps the
    // "--" that ends the options, and hands back to the top what follows it,
    // which is an argument however it begins.
    auto withoutSeparator = [] (std::vector<std::string> left) {
        left.erase (std::remove (left.begin(), left.end(), "--"), left.end());
        return left;
    };

    const auto inCommand = command != nullptr ? withoutSeparator (app.get_subcommand (command->name.toStdString())->remaining()) : std::vector<std::string>();
    const auto atTop = withoutSeparator (app.remaining());

    if (! inCommand.empty())
    {
        error = leftOver (juce::String (juce::CharPointer_UTF8 (inCommand.front().c_str())), false, command);
        return std::nullopt;
    }

    if (! atTop.empty())
    {
        const juce::String argument (juce::CharPointer_UTF8 (atTop.front().c_str()));
        const bool afterSeparator = separator >= 0 && args.indexOf (argument, false, separator + 1) > separator;
        error = leftOver (argument, afterSeparator, afterSeparator ? command : nullptr);
        return std::nullopt;
    }

    if (command == nullptr)
    {
        error = "no command given";
        return std::nullopt;
    }

    o.command = command->name;

    if (const auto problem = checkTogether (o); problem.isNotEmpty())
    {
        error = problem;
        return std::nullopt;
    }

    return o;
}
} // namespace CommandLine
