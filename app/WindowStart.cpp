#include "app/WindowStart.h"
#include "rules/HomeFolder.h"
#include "rules/OutsideText.h"
#include "rules/PrintableText.h"

#include <cstring>

#if ! JUCE_WINDOWS
#include <unistd.h>

extern char** environ;
#endif

#if ! JUCE_WINDOWS
namespace
{
// One line each, whatever the bytes quoted in it hold.
void say (const juce::String& line)
{
    std::fprintf (stderr, "Tonflasher: %s\n", PrintableText::of (line).toRawUTF8());
}
} // namespace
#endif

namespace WindowStart
{
std::vector<const char*> settle (int argc, char* argv[])
{
    std::vector<const char*> args;

#if JUCE_WINDOWS
    for (int i = 0; i < argc; ++i)
        args.push_back (argv[i]);
#else
    // The environment: a value that is not UTF-8 counts as unset, as it
    // does for the command line. Collected first: unsetenv changes environ.
    std::vector<std::string> unreadable;

    for (auto** entry = environ; *entry != nullptr; ++entry)
        if (! OutsideText::isWellFormed (*entry, std::strlen (*entry)))
            unreadable.emplace_back (*entry, std::strcspn (*entry, "="));

    for (auto& name : unreadable)
    {
        ::unsetenv (name.c_str());
        say ("the environment variable " + OutsideText::withBytesVisible (name.data(), name.size()) + " is not valid UTF-8: ignored");
    }

    HomeFolder::settleEnvironment();

    if (const auto problem = OutsideText::workingFolderProblem(); problem.isNotEmpty())
    {
        const auto home = HomeFolder::find();
        const auto folder = home.isDirectory() ? home.getFullPathName() : juce::String ("/");
        say (problem + "; working in " + folder + " instead");

        if (::chdir (folder.toRawUTF8()) != 0)
            ::chdir ("/");
    }

    // The program's own path first, as JUCE expects it, whatever it is called.
    args.push_back (argc > 0 && OutsideText::isWellFormed (argv[0], std::strlen (argv[0])) ? argv[0] : "Tonflasher");

    for (int i = 1; i < argc; ++i)
    {
        if (OutsideText::isWellFormed (argv[i], std::strlen (argv[i])))
            args.push_back (argv[i]);
        else
            say ("argument " + juce::String (i) + " is not valid UTF-8: ignored: \"" + OutsideText::withBytesVisible (argv[i], std::strlen (argv[i])) + "\"");
    }
#endif

    return args;
}
} // namespace WindowStart
