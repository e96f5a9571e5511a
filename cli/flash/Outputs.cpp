#include "cli/flash/Outputs.h"
#include "cli/options/CliOptions.h"

#if ! JUCE_WINDOWS
#include <climits>
#include <string>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#if ! JUCE_WINDOWS
/** Where a write to the path (whole) would land: the file behind every link on
    the way, whether it exists yet or not (a link whose target is not there yet
    is followed, as open() with O_CREAT does). As bytes: a link's target or a
    folder's name may be anything, and is never made a juce::String.
*/
std::string whereItLands (std::string path)
{
    std::string rest; // the names below `path` that are not there yet, "/a/b"
    int linksLeft = 40;

    for (;;)
    {
        char resolved[PATH_MAX];

        if (::realpath (path.c_str(), resolved) != nullptr)
            return resolved + rest;

        struct stat info
        {};

        if (linksLeft-- > 0 && ::lstat (path.c_str(), &info) == 0 && S_ISLNK (info.st_mode))
        {
            char target[PATH_MAX];
            const auto n = ::readlink (path.c_str(), target, sizeof (target));

            if (n > 0 && (size_t) n < sizeof (target))
            {
                const std::string to (target, (size_t) n);
                path = to[0] == '/' ? to : path.substr (0, path.rfind ('/') + 1) + to;
                continue;
            }
        }

        // Not there yet: its folder, wherever that leads, and its name.
        const auto slash = path.rfind ('/');

        if (slash == std::string::npos || slash == 0)
            return path + rest;

        rest = path.substr (slash) + rest;
        path = path.substr (0, slash);
    }
}
#endif
} // namespace

namespace Outputs
{
bool sameFile (const juce::String& a, const juce::String& b)
{
    if (a.isEmpty() || b.isEmpty())
        return false;

    const auto first = fileFromArgument (a), second = fileFromArgument (b);

#if JUCE_WINDOWS
    return first == second;
#else
    struct stat infoA
    {
    }, infoB {};
    const bool aExists = ::stat (first.getFullPathName().toRawUTF8(), &infoA) == 0;
    const bool bExists = ::stat (second.getFullPathName().toRawUTF8(), &infoB) == 0;

    if ((aExists && S_ISCHR (infoA.st_mode)) || (bExists && S_ISCHR (infoB.st_mode)))
        return false;

    if (aExists && bExists)
        return infoA.st_dev == infoB.st_dev && infoA.st_ino == infoB.st_ino;

    return whereItLands (first.getFullPathName().toStdString()) == whereItLands (second.getFullPathName().toStdString());
#endif
}

juce::String dumpPathFor (const juce::String& path, int unit)
{
    if (unit == 0)
        return path;

    // "name-N.ext"; a name that is all extension (".hidden") is all name.
    const auto file = fileFromArgument (path);
    const auto name = file.getFileName();
    const bool allName = name.lastIndexOfChar ('.') <= 0;
    const auto stem = allName ? name : file.getFileNameWithoutExtension();
    const auto extension = allName ? juce::String() : file.getFileExtension();
    return file.getParentDirectory().getChildFile ("./" + stem + "-" + juce::String (unit) + extension).getFullPathName();
}
} // namespace Outputs
