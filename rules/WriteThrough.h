#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <string>

/** Writing a file as a shell's `>` does: through a link to its target, into a
    device or a FIFO that someone reads (one that nobody reads is refused at
    once, never waited on), or into a regular file made or emptied for it;
    never a file of its own put in place of what is at the path. (JUCE's
    replaceWithData writes a temporary file and renames it over the path: over
    a user's link, or, for root, over /dev/null.) For every file the tool
    writes where the user says: records, dumps, samples.
*/
namespace WriteThrough
{
/** Writes the bytes; 0 when all of them were written, else the error. A file
    made here that could not be written whole is removed again: a full disk
    leaves nothing behind. With `fresh`, only a file that did not exist yet is
    made (EEXIST: the name is taken; no other process can be writing the same one).
    A write during which the flag given to stopWritesWhen is set ends with
    EINTR; a reader that stalls is waited on until then.
*/
int write (const juce::File& file, const std::string& bytes, bool fresh = false);

/** From now on, a write during which `flag` becomes set (Ctrl-C, while the
    reader of a FIFO has stalled) ends there. One that began with it set
    (the record of an update Ctrl-C stopped) goes on. `flag` must outlive
    every write.
*/
void stopWritesWhen (const std::atomic<bool>& flag);
} // namespace WriteThrough
