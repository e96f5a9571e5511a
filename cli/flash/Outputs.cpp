#include "cli/flash/Outputs.h"
#include "cli/options/CliOptions.h"

#if ! JUCE_WINDOWS
#include <climits>
#include <cstdlib>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
#if ! JUCE_WINDOWS
/** Where a write to the path would land: the file behind every link on the
    way, whether it exists yet or not (a link whose target is not there yet is
    followed, as open() with O_CREAT does).
*/
juce::String whereItLands (const juce::File& file, int linksLeft = 40)
{
    const auto path = file.getFullPathName();
    char resolved[PATH_MAX];

    if (::realpath (path.toRawUTF8(), resolved) != nullptr)
        return juce::String::fromUTF8 (resolved);

    struct stat info
    {};

    if (linksLeft > 0 && ::lstat (path.toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode))
    {
        char target[PATH_MAX];
        const auto n = ::readlink (path.toRawUTF8(), target, sizeof (target) - 1);

        if (n > 0)
        {
            const auto to = juce::String::fromUTF8 (target, (int) n);
            return whereItLands (to.startsWithChar ('/') ? juce::File (to) : file.getParentDirectory().getChildFile ("./" + to), linksLeft - 1);
        }
    }

    // Not there yet: its folder, wherever that leads, and its name.
    const auto parent = file.getParentDirectory();
    return parent == file ? path : whereItLands (parent, linksLeft) + "/" + file.getFileName();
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

    return whereItLands (first) == whereItLands (second);
#endif
}

juce::String dumpPathFor (const juce::String& path, int unit)
{
    if (unit == 0)
        return path;

    const auto file = fileFromArgument (path);
    return file.getParentDirectory().getChildFile ("./" + file.getFileNameWithoutExtension() + "-" + juce::String (unit) + file.getFileExtension()).getFullPathName();
}
} // namespace Outputs
