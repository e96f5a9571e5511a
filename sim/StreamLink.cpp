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
juce::String StreamLink::lastOpenError() const { return {}; }
void StreamLink::run() {}
void StreamLink::acceptHost() {}
void StreamLink::reopenDevice() {}
void StreamLink::replaceStream (std::unique_ptr<RawMidiStream>) {}

#else

#include <cerrno>
#include <cstring>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

std::unique_ptr<StreamLink> StreamLink::create (const juce::String& path, const RawMidiStream::Options& options,
                                                juce::String& error)
{
    struct stat info
    {};
    const bool exists = ::stat (path.toRawUTF8(), &info) == 0;

    if (exists && S_ISCHR (info.st_mode))
        return std::unique_ptr<StreamLink> (new StreamLink (path, false, options));

    if (exists && ! S_ISSOCK (info.st_mode))
    {
        error = "not a character device, and not free for a Unix domain socket";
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
        // A socket left behind by an earlier run would keep the address taken.
        ::unlink (path.toRawUTF8());

        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
        listener = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

        if (listener < 0 || ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0 || ::listen (listener, 1) != 0)
        {
            const std::lock_guard<std::mutex> sl (streamLock);
            openError = "cannot listen at " + path + ": " + juce::String (std::strerror (errno));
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

    if (socket >= 0)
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
