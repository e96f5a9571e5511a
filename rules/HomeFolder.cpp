/*
 * Picks the user's home folder and writes the choice back into HOME. The choice takes HOME first
 * and the user database second, and the reason for a replacement is kept for later messages. That
 * reason stays empty until the environment has been settled.
 */
#include "rules/HomeFolder.h"
#include "rules/OutsideText.h"

#include <cstdlib>

#if ! JUCE_WINDOWS
#include <pwd.h>
#include <unistd.h>
#endif

namespace
{
juce::String replacedBecause; // set once, by the thread that starts the program

#if ! JUCE_WINDOWS
// Absolute, so it passes isAbsolute; find() therefore refuses it by name, and a HOME settled to it
// still counts as no home.
constexpr const char* noHome = "/nonexistent";

bool isAbsolute (const juce::String& path)
{
    return path.startsWithChar ('/');
}
#endif
} // namespace

namespace HomeFolder
{
juce::File find()
{
#if JUCE_WINDOWS
    return juce::File::getSpecialLocation (juce::File::userHomeDirectory);
#else
    if (const auto home = OutsideText::environment ("HOME"); home && isAbsolute (*home) && *home != noHome)
        return juce::File (*home);

    if (const auto* user = ::getpwuid (::getuid()); user != nullptr)
        if (const auto home = OutsideText::fromUtf8 (user->pw_dir); home && isAbsolute (*home) && *home != noHome)
            return juce::File (*home);

    return {};
#endif
}

void settleEnvironment()
{
#if ! JUCE_WINDOWS
    const auto home = find();
    const auto path = home == juce::File() ? juce::String (noHome) : home.getFullPathName();

    if (OutsideText::environment ("HOME") != path)
    {
        // Read before setenv overwrites the value being judged; an unset HOME is filled in without
        // a reason.
        if (std::getenv ("HOME") != nullptr)
            replacedBecause = OutsideText::isIgnored ("HOME") ? "not valid UTF-8" : "not an absolute path";

        ::setenv ("HOME", path.toRawUTF8(), 1);
    }
#endif
}

juce::String whyReplaced()
{
    return replacedBecause;
}
} // namespace HomeFolder
