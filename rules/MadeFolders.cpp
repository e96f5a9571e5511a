#include "rules/MadeFolders.h"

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
        if (! missing.getReference (i).createDirectory().wasOk() || ! missing.getReference (i).isDirectory())
            return; // what was made goes with this object

        made.insert (0, missing.getReference (i));
    }

    there = true;
}

MadeFolders::~MadeFolders()
{
    for (auto& f : made)
        f.deleteFile(); // a folder goes only while it is empty
}
