#include "rules/WriteThrough.h"

#include <cerrno>
#include <fcntl.h>

#if JUCE_WINDOWS
#include <io.h>
#include <sys/stat.h>
#else
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace WriteThrough
{
namespace
{
std::atomic<const std::atomic<bool>*> stopFlag { nullptr };
} // namespace

void stopWritesWhen (const std::atomic<bool>& flag)
{
    stopFlag = &flag;
}

int write (const juce::File& file, const std::string& bytes, bool fresh)
{

#if JUCE_WINDOWS
    const int handle = ::_wopen (file.getFullPathName().toWideCharPointer(),
                                 _O_WRONLY | _O_CREAT | _O_BINARY | _O_NOINHERIT | (fresh ? _O_EXCL : _O_TRUNC), _S_IREAD | _S_IWRITE);

    if (handle < 0)
        return errno != 0 ? errno : EIO;

    const bool written = ::_write (handle, bytes.data(), (unsigned int) bytes.size()) == (int) bytes.size();
    const int error = written ? 0 : (errno != 0 ? errno : EIO);

    if (::_close (handle) == 0 && written)
        return 0;

    if (fresh)
        ::_wunlink (file.getFullPathName().toWideCharPointer());

    return error != 0 ? error : EIO;
#else
    // A file made here and not written whole goes again: nothing is left behind.
    struct stat before
    {};
    const bool made = fresh || ::lstat (file.getFullPathName().toRawUTF8(), &before) != 0;

    // O_NONBLOCK: a FIFO that nobody reads is refused at once, never waited on.
    const int handle = ::open (file.getFullPathName().toRawUTF8(),
                               O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | O_NONBLOCK | (fresh ? O_EXCL : O_TRUNC), 0644);

    if (handle < 0)
        return errno;

    // Kept non-blocking: a reader that stalls (a FIFO's, a terminal's) is
    // waited on in steps, so that Ctrl-C can end the wait, whichever thread
    // the signal reaches.
    size_t done = 0;
    int error = 0;
    const auto* stop = stopFlag.load();
    const bool stoppedBefore = stop != nullptr && stop->load();

    while (done < bytes.size())
    {
        if (stop != nullptr && ! stoppedBefore && stop->load())
        {
            error = EINTR;
            break;
        }

        const auto n = ::write (handle, bytes.data() + done, bytes.size() - done);

        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            pollfd writable { handle, POLLOUT, 0 };
            ::poll (&writable, 1, 100);
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
        {
            error = n < 0 ? errno : ENOSPC;
            break;
        }

        done += (size_t) n;
    }

    if (::close (handle) != 0 && error == 0)
        error = errno;

    if (error != 0 && made)
        ::unlink (file.getFullPathName().toRawUTF8());

    return error;
#endif
}
} // namespace WriteThrough
