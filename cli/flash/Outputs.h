#pragma once

#include <juce_core/juce_core.h>

/** What flash writes (the update's record, a simulated flash's dump, or one
    dump for each unit of --all) checked against what it reads and against
    each other before anything is written: none may overwrite the image, nor
    two of them the same file.
*/
namespace Outputs
{
/** Whether two paths from the command line name one file: the same file
    (through a link, a hard link or a linked folder), or, for a file that does
    not exist yet, the same name in the same folder once the links on the way
    are followed. A device (/dev/null) takes any number of writers.
*/
bool sameFile (const juce::String& a, const juce::String& b);

/** --dump-flash PATH: PATH itself for one unit (0), PATH's name with "-N"
    for unit N of several, as a path in the same form.
*/
juce::String dumpPathFor (const juce::String& path, int unit);
} // namespace Outputs
