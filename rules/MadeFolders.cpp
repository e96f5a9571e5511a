#include "rules/MadeFolders.h"

#include <cerrno>

#if JUCE_WINDOWS
#include <direct.h>
#else
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace
{
// True when this call made the folder: one that another program made
// meanwhile (EEXIST) is theirs, and is never taken away.
bool makeOne (const juce::File& folder)
{
#if JUCE_WINDOWS
    return ::_wmkdir (folder.getFullPathName().toWideCharPointer()) == 0;
#else
    return ::mkdir (folder.getFullPathName().toRawUTF8(), 0777) == 0;
#endif
}

// Removes the folder only while it is an empty folder: never a file put in its place.
void removeOne (const juce::File& folder)
{
#if JUCE_WINDOWS
    ::_wrmdir (folder.getFullPathName().toWideCharPointer());
#else
    ::rmdir (folder.getFullPathName().toRawUTF8());
#endif
}
} // namespace

MadeFolders::MadeFolders (const juce::File& folder)
{
    if (folder == juce::File() || folder.getFullPathName().getNumBytesAsUTF8() > (size_t) maxPathBytes)
        return;

    // The missing levels, innermost first; a file in the way makes none.
    juce::Array<juce::File> missing;

    for (auto f = folder; ! f.isDirectory(); f = f.getParentDirectory())
    {
        if (f.exists() || f == f.getParentDirectory())
            return;

        missing.add (f);
    }

    for (int i = missing.size(); --i >= 0;)
    {
        const auto& level = missing.getReference (i);

        if (makeOne (level))
            made.insert (0, level);
        else if (errno != EEXIST || ! level.isDirectory())
            return; // what was made goes with this object
    }

    there = true;
}

MadeFolders::~MadeFolders()
{
    for (auto& f : made)
        removeOne (f);
}
