// JUCE lists a folder with readdir and makes each name a String on trust: a
// name that is not well-formed UTF-8 (made by another program, or planted)
// overran its buffer in the window's font scan and in its file chooser. JUCE's
// core is compiled calling this readdir instead (cmake/TonflasherCore.cmake):
// the same listing without such names, which no path JUCE makes could name.
#include "rules/OutsideText.h"

#if JUCE_LINUX
#include <cstring>
#include <dirent.h>

extern "C" struct dirent* tonflasherReaddir (DIR* folder);

extern "C" struct dirent* tonflasherReaddir (DIR* folder)
{
    for (;;)
    {
        auto* entry = ::readdir (folder);

        if (entry == nullptr || OutsideText::isWellFormed (entry->d_name, std::strlen (entry->d_name)))
            return entry;
    }
}
#endif
