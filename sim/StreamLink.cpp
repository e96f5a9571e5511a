#include "sim/StreamLink.h"

#if JUCE_WINDOWS

std::unique_ptr<StreamLink> StreamLink::create (const juce::String&, const RawMidiStream::Options&, juce::String& error)
{
    error = "raw MIDI streams are not available on Windows";
    return {};
}

StreamLink::StreamLink (const juce::String& p, bool l, const RawMidiStream::Options& o)
    : juce::Thread ("Device stream")
    , path (p)
    , listens (l)
    , options (o)
{}
StreamLink::~StreamLink() = default;
void StreamLink::connect (Receiver) {}
void StreamLink::sendToHost (const juce::MidiMessage&) {}
void StreamLink::plugIn() {}
void StreamLink::unplug() {}
bool StreamLink::isPluggedIn() const { return false; }
bool StreamLink::isStreamOpen() const { return false; }
bool StreamLink::cannotListen() const { return false; }
juce::String StreamLink::lastOpenError() const { return {}; }
void StreamLink::run() {}
void StreamLink::acceptHost() {}
void StreamLink::reopenDevice() {}
void StreamLink::replaceStream (std::unique_ptr<RawMidiStream>) {}

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** Which file a path names now: its device and inode. */
std::pair<dev_t, ino_t> fileAt (const juce::String& path)
{
    struct stat info
    {};

    if (::lstat (path.toRawUTF8(), &info) != 0)
        return { 0, 0 };

    return { info.st_dev, info.st_ino };
}

/** True when a program listens at the socket `path`: its socket is not one
    left behind, and must not be taken from it. Asked the only way that holds
    however the other program spelled the path it bound (relative to its own
    folder, through a link): by connecting, and closing again at once, before
    anything is sent. A serving link takes no such connection for a host.
*/
bool someoneListensAt (const juce::String& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    // Non-blocking: a program too busy to take the connection (its backlog
    // full) answers at once with EAGAIN, never keeps the asking waiting.
    const int probe = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (probe < 0)
        return false;

    int result = 0;

    do
        result = ::connect (probe, reinterpret_cast<sockaddr*> (&address), sizeof (address));
    while (result != 0 && errno == EINTR);

    // Refused: nobody listens, the file is left over. Anything else (a full
    // backlog, no permission): someone else's, and not to be taken.
    const bool listening = result == 0 || (errno != ECONNREFUSED && errno != ENOENT);
    ::close (probe);
    return listening;
}

/** True when a connection just accepted ends before it sends anything: another
    program asking whether this socket is live (someoneListensAt), never a host.
*/
bool endsAtOnce (int socket)
{
    pollfd p { socket, POLLIN | POLLRDHUP, 0 };

    if (::poll (&p, 1, 200) <= 0)
        return false;

    char first = 0;
    return ::recv (socket, &first, 1, MSG_PEEK | MSG_DONTWAIT) == 0;
}

const char* const takenText = "another program listens at this socket";

/** The folder a socket at `path` is made in, as a message names it (a path
    beginning with ~ is a name in the working folder).
*/
juce::File folderOf (const juce::String& path)
{
    const auto here = juce::File::getCurrentWorkingDirectory();
    return (path.startsWithChar ('/') ? juce::File (path) : here.getChildFile ("./" + path)).getParentDirectory();
}

/** The same folder as the kernel finds it: the path up to its last "/", as
    typed ("link/.." is the link's target's parent, not the working folder).
*/
std::string folderAsTyped (const juce::String& path)
{
    const auto slash = path.lastIndexOfChar ('/');
    return slash < 0 ? std::string (".") : slash == 0 ? std::string ("/")
                                                      : path.substring (0, slash).toStdString();
}

/** Binds a socket at `path` and listens at it, taking over a socket file an
    earlier run left behind, never one a program listens at, nor a file of
    another kind. While it does, it holds a lock on the socket's folder: two
    servers started at once on one path take turns, and the second finds the
    first one listening. Returns the socket, or -1 with `problem` set.
*/
int listenAt (const juce::String& path, juce::String& problem)
{
    const int folderLock = ::open (folderAsTyped (path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);

    if (folderLock >= 0)
        while (::flock (folderLock, LOCK_EX) != 0 && errno == EINTR) {}

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    int listener = -1;

    for (bool leftOverRemoved = false;; leftOverRemoved = true)
    {
        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listener >= 0 && ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0 && ::listen (listener, 1) == 0)
            break;

        const int error = errno;

        if (listener >= 0)
            ::close (listener);

        listener = -1;
        problem = std::strerror (error);

        // The name is taken by a file: only a socket nobody listens at is removed.
        struct stat own
        {};

        if (error != EADDRINUSE || leftOverRemoved)
            break;

        if (::lstat (path.toRawUTF8(), &own) != 0 || ! S_ISSOCK (own.st_mode))
        {
            problem = "not free for a Unix domain socket";
            break;
        }

        if (someoneListensAt (path))
        {
            problem = takenText;
            break;
        }

        // Still the socket just asked at: a file put in its place meanwhile stays.
        if (fileAt (path) != std::make_pair (own.st_dev, own.st_ino))
        {
            problem = "not free for a Unix domain socket";
            break;
        }

        ::unlink (path.toRawUTF8());
    }

    if (folderLock >= 0)
        ::close (folderLock); // and with it the lock

    return listener;
}
} // namespace

std::unique_ptr<StreamLink> StreamLink::create (const juce::String& path, const RawMidiStream::Options& options,
                                                juce::String& error)
{
    struct stat info
    {
    }, own {};
    const bool exists = ::stat (path.toRawUTF8(), &info) == 0;

    // A device may be named through a link (/dev/serial/by-id/...).
    if (exists && S_ISCHR (info.st_mode))
        return std::unique_ptr<StreamLink> (new StreamLink (path, false, options));

    if (exists && ! S_ISSOCK (info.st_mode))
    {
        error = "not a character device, and not free for a Unix domain socket";
        return {};
    }

    // A link is the user's: the socket made in its place would replace it, and
    // go with it at the end.
    if (::lstat (path.toRawUTF8(), &own) == 0 && S_ISLNK (own.st_mode))
    {
        error = "a symbolic link: name the socket's own path";
        return {};
    }

    // Nothing could ever listen there: said now, not waited on.
    struct stat folder
    {};

    if (! exists && (::stat (folderAsTyped (path).c_str(), &folder) != 0 || ! S_ISDIR (folder.st_mode)))
    {
        error = "its folder " + folderOf (path).getFullPathName() + " does not exist";
        return {};
    }

    if (exists && someoneListensAt (path))
    {
        error = takenText;
        return {};
    }

    if (path.toUTF8().sizeInBytes() > sizeof (sockaddr_un::sun_path))
    {
        error = "socket path is too long";
        return {};
    }

    return std::unique_ptr<StreamLink> (new StreamLink (path, true, options));
}

StreamLink::StreamLink (const juce::String& p, bool l, const RawMidiStream::Options& o)
    : juce::Thread ("Device stream")
    , path (p)
    , listens (l)
    , options (o)
{
}

StreamLink::~StreamLink()
{
    unplug();
}

void StreamLink::connect (Receiver r)
{
    jassert (receiver == nullptr);
    receiver = std::move (r);
}

void StreamLink::plugIn()
{
    jassert (receiver != nullptr);

    if (pluggedIn.exchange (true))
        return;

    if (listens)
    {
        juce::String problem;
        listener = listenAt (path, problem);

        if (listener < 0)
        {
            const std::lock_guard<std::mutex> sl (streamLock);
            openError = "cannot listen at " + path + ": " + problem;
        }
        else
        {
            socketFile = fileAt (path);
        }
    }

    startThread();
}

void StreamLink::unplug()
{
    if (! pluggedIn.exchange (false))
        return;

    stopThread (-1);
    replaceStream (nullptr);

    if (listener >= 0)
    {
        ::close (listener);

        // Only its own socket: the path may name another program's by now.
        if (fileAt (path) == socketFile)
            ::unlink (path.toRawUTF8());

        listener = -1;
    }
}

bool StreamLink::isPluggedIn() const
{
    return pluggedIn;
}

bool StreamLink::isStreamOpen() const
{
    const std::lock_guard<std::mutex> sl (streamLock);
    return stream != nullptr && stream->isConnected();
}

juce::String StreamLink::lastOpenError() const
{
    const std::lock_guard<std::mutex> sl (streamLock);
    return openError;
}

bool StreamLink::cannotListen() const
{
    const std::lock_guard<std::mutex> sl (streamLock);
    return listens && pluggedIn && openError.isNotEmpty();
}

void StreamLink::sendToHost (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> sl (streamLock);

    if (stream != nullptr)
        stream->write (message); // bounded: a host that stops reading loses the message
}

void StreamLink::replaceStream (std::unique_ptr<RawMidiStream> newStream)
{
    std::unique_ptr<RawMidiStream> old;

    {
        const std::lock_guard<std::mutex> sl (streamLock);
        old = std::exchange (stream, std::move (newStream));
    }

    old.reset(); // outside the lock: its reader may be handing a message to the device
}

void StreamLink::run()
{
    while (! threadShouldExit())
    {
        if (listens)
            acceptHost();
        else
            reopenDevice();
    }
}

void StreamLink::acceptHost()
{
    if (listener < 0)
    {
        wait (200);
        return;
    }

    pollfd p { listener, POLLIN, 0 };

    if (::poll (&p, 1, 100) <= 0)
        return;

    const int socket = ::accept4 (listener, nullptr, nullptr, SOCK_CLOEXEC);

    if (socket < 0)
        return;

    // A newer host takes over from an older one; a program that only asked
    // whether someone listens here does not.
    if (isStreamOpen() && endsAtOnce (socket))
    {
        ::close (socket);
        return;
    }

    replaceStream (RawMidiStream::adoptSocket (socket, path, options, receiver));
}

void StreamLink::reopenDevice()
{
    if (isStreamOpen())
    {
        wait (100);
        return;
    }

    // The device went away (a gadget unbound, an adapter pulled) or was never
    // open: try again until it is back.
    juce::String error;
    auto reopened = RawMidiStream::open (path, options, receiver, error);

    {
        const std::lock_guard<std::mutex> sl (streamLock);
        openError = error;
    }

    const bool opened = reopened != nullptr;
    replaceStream (std::move (reopened));
    wait (opened ? 50 : 200);
}

#endif
