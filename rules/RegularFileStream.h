#pragma once

#include <juce_core/juce_core.h>

/** A regular file opened for reading, as an image is read: opened without
    waiting (a FIFO put in its place never holds the caller up; anything but a
    regular file is refused once open), and its length taken from the open file
    itself, never from the path again (a file swapped in meanwhile is not read
    with another file's length). It can also tell whether the open file has
    been written to since it was opened, so a reader can tell a copy made while
    someone rewrote the file in place.
*/
class RegularFileStream final : public juce::InputStream
{
public:
    explicit RegularFileStream (const juce::File& file);
    ~RegularFileStream() override;

    /** False when the path names nothing, not a regular file, one that cannot
        be read, or one that holds more or less than the size its status gives
        (a file of /proc or /sys, whose status says 0 bytes or a page): its
        length is not known before it is read, and a copy of that many bytes
        would lose the rest or fail.
    */
    bool openedOk() const { return handle >= 0; }

    /** Why it was not opened, as a message can say it after the path; empty when it was. */
    const juce::String& getProblem() const { return problem; }

    /** True while the open file has the size and the modification and change
        times it had when it was opened. A file system keeps those times only
        to its clock's tick (milliseconds, or seconds on some): a write within
        the tick of the open is not seen here (see lastWrittenMs).
    */
    bool isUnchangedSinceOpened() const;

    /** When the open file was last written to or changed, as it was opened:
        milliseconds since 1970, as juce::Time counts them.
    */
    juce::int64 lastWrittenMs() const { return juce::jmax (opened.modified, opened.changed) / 1000000; }

    juce::int64 getTotalLength() override { return length; }
    bool isExhausted() override { return position >= length; }
    int read (void* destBuffer, int maxBytesToRead) override;
    juce::int64 getPosition() override { return position; }
    bool setPosition (juce::int64 newPosition) override;

private:
    struct Stamp
    {
        juce::int64 size = -1, modified = 0, changed = 0;
        bool operator== (const Stamp& other) const { return size == other.size && modified == other.modified && changed == other.changed; }
    };

    Stamp stampNow() const;

    int handle = -1;
    juce::String problem;
    juce::int64 length = 0, position = 0;
    Stamp opened;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (RegularFileStream)
};
