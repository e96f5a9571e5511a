/*
 * Opens a file for reading and accepts it only when it is a regular file whose stated length
 * proves true. The constructor does all the checking on the open handle, and on refusal leaves a
 * message in problem and no handle. After that, reading and seeking work on the handle and keep
 * position in step with it. The stamp taken at opening serves as the length and as the baseline
 * for noticing later changes.
 */
#include "rules/RegularFileStream.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>

#if JUCE_WINDOWS
#include <io.h>
#else
#include <unistd.h>
#endif

namespace
{
#if JUCE_WINDOWS
using FileStatus = struct _stat64;
int statusOf (int handle, FileStatus& status) { return _fstat64 (handle, &status); }
juce::int64 nanoseconds (__time64_t seconds) { return (juce::int64) seconds * 1000000000; }
#else
using FileStatus = struct stat;
int statusOf (int handle, FileStatus& status) { return ::fstat (handle, &status); }
// Seconds and the remainder become one number: 2 s and 5 ns give 2000000005.
juce::int64 nanoseconds (const timespec& t) { return (juce::int64) t.tv_sec * 1000000000 + t.tv_nsec; }
#endif
} // namespace

RegularFileStream::RegularFileStream (const juce::File& file)
{
    const auto path = file.getFullPathName();
    // Stands for an empty path, which returns before anything is opened.
    problem = "File is not exists";

    if (path.isEmpty())
        return;

#if JUCE_WINDOWS
    handle = ::_wopen (path.toWideCharPointer(), _O_RDONLY | _O_BINARY | _O_NOINHERIT);
#else
    // O_NONBLOCK: opening a FIFO for reading never waits for a writer.
    handle = ::open (path.toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
#endif

    if (handle < 0)
    {
        // A socket cannot be opened at all (ENXIO): it is no file either.
        problem = errno == ENOENT  ? juce::String ("File is not exists")
                  : errno == ENXIO ? juce::String ("not a regular file: its length is not known before it is read")
                                   : "cannot be read: " + juce::String (std::strerror (errno));
        return;
    }

    FileStatus status {};
    // Asks the handle, not the path, so the answer is about the file really opened even if the
    // path now leads elsewhere.
    const bool regular = statusOf (handle, status) == 0 && S_ISREG (status.st_mode);
    problem = regular ? juce::String() : "not a regular file: its length is not known before it is read";

#if ! JUCE_WINDOWS
    // Reads of a regular file never block anyway; a plain descriptor from here on.
    ::fcntl (handle, F_SETFL, ::fcntl (handle, F_GETFL) & ~O_NONBLOCK);
#endif

    opened = stampNow();
    length = opened.size;

#if ! JUCE_WINDOWS
    // A file of /proc or /sys says 0 bytes (or a page) and holds something
    // else: what lies past its stated size, or short of it, shows it.
    char probe = 0;

    // pread leaves the file offset alone, so reading still starts at byte 0. For a true length of
    // 10, offset 10 gives nothing and offset 9 gives one byte. A file stating 0 bytes but holding
    // some fails the first test; one stating 4096 and holding 5 fails the second.
    if (regular && ::pread (handle, &probe, 1, (off_t) length) > 0)
        problem = "holds more than the " + juce::String (length) + " bytes its status gives (as /proc and /sys files do): its length is not known before it is read";
    else if (regular && length > 0 && ::pread (handle, &probe, 1, (off_t) length - 1) != 1)
        problem = "holds fewer than the " + juce::String (length) + " bytes its status gives (as /sys files do): its length is not known before it is read";
#endif

    if (problem.isNotEmpty())
    {
#if JUCE_WINDOWS
        ::_close (handle);
#else
        ::close (handle);
#endif
        // Marks the stream as closed: read() then gives 0, setPosition() fails, and the destructor
        // does not close the descriptor a second time.
        handle = -1;
        length = 0;
    }
}

RegularFileStream::~RegularFileStream()
{
    if (handle >= 0)
    {
#if JUCE_WINDOWS
        ::_close (handle);
#else
        ::close (handle);
#endif
    }
}

RegularFileStream::Stamp RegularFileStream::stampNow() const
{
    FileStatus status {};
    Stamp stamp;

    // Without a handle or a status, the stamp keeps its default values.
    if (handle < 0 || statusOf (handle, status) != 0)
        return stamp;

    stamp.size = (juce::int64) status.st_size;
#if JUCE_WINDOWS
    stamp.modified = nanoseconds (status.st_mtime);
    stamp.changed = nanoseconds (status.st_ctime);
#else
    stamp.modified = nanoseconds (status.st_mtim);
    stamp.changed = nanoseconds (status.st_ctim);
#endif
    return stamp;
}

bool RegularFileStream::isUnchangedSinceOpened() const
{
    return handle >= 0 && stampNow() == opened;
}

int RegularFileStream::read (void* destBuffer, int maxBytesToRead)
{
    // 0 also stands for the end of the file and for a failed read, so a caller expecting more
    // bytes must count them, as sha256OfFile does.
    if (handle < 0 || maxBytesToRead <= 0)
        return 0;

    for (;;)
    {
#if JUCE_WINDOWS
        const auto n = ::_read (handle, destBuffer, (unsigned int) maxBytesToRead);
#else
        const auto n = ::read (handle, destBuffer, (size_t) maxBytesToRead);

        // A signal interrupted the call before any byte arrived; trying again loses nothing.
        if (n < 0 && errno == EINTR)
            continue;
#endif

        if (n <= 0)
            return 0;

        // Advances by what arrived, which may be less than was asked for.
        position += n;
        return (int) n;
    }
}

bool RegularFileStream::setPosition (juce::int64 newPosition)
{
#if JUCE_WINDOWS
    const bool moved = handle >= 0 && ::_lseeki64 (handle, newPosition, SEEK_SET) == newPosition;
#else
    const bool moved = handle >= 0 && ::lseek (handle, (off_t) newPosition, SEEK_SET) == (off_t) newPosition;
#endif

    // A position past the end is accepted for a regular file; the next read then gives 0.
    if (moved)
        position = newPosition;

    return moved;
}
