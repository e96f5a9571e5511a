#pragma once

#include <juce_core/juce_core.h>

/** A folder made with the parents it lacks, for a file about to be written
    into it, and taken away again unless the write went well: a write that
    fails leaves the file system as it found it. Only folders made here are
    removed (never one another program made meanwhile), and only while they
    are empty folders (never a file put in their place). A path longer than the system can
    name is refused before anything is made (a folder made level by level up
    to the limit would be left behind, and a deep path is slow to walk).
*/
class MadeFolders
{
public:
    explicit MadeFolders (const juce::File& folder);

    /** Removes the folders made here, innermost first, unless kept. */
    ~MadeFolders();

    /** True when the folder is there (made here or before). */
    bool exists() const { return there; }

    /** True when the folder itself was made here (and so goes unless kept). */
    bool madeTheFolder() const { return ! made.isEmpty(); }

    /** The write went well: what was made stays. */
    void keep() { made.clear(); }

    /** The longest path made, in bytes: the Linux limit, and Windows' with long paths. */
    static constexpr int maxPathBytes = 4095;

private:
    juce::Array<juce::File> made; // innermost first
    bool there = false;

    JUCE_DECLARE_NON_COPYABLE (MadeFolders)
};
