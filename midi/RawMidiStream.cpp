/*
 * Carries MIDI messages over a file descriptor. open() or adoptSocket() supplies the descriptor,
 * and the constructor starts a thread that polls it and feeds what it reads through the assembler
 * to the receiver. write() runs on the caller's thread and shares with the reader the descriptor
 * and the connected flag, which the reader clears when the stream ends. The destructor stops the
 * reader before it restores the line and closes the descriptor. On Windows the same members exist
 * but open nothing.
 */
#include "midi/RawMidiStream.h"

#if JUCE_WINDOWS

std::unique_ptr<RawMidiStream> RawMidiStream::open (const juce::String&, const Options&, Receiver, juce::String& error)
{
    error = "raw MIDI streams are not available on Windows";
    return {};
}

std::unique_ptr<RawMidiStream> RawMidiStream::adoptSocket (int, const juce::String&, const Options&, Receiver) { return {}; }
juce::String RawMidiStream::deviceIdentityOf (const juce::String&) { return {}; }

RawMidiStream::RawMidiStream (int f, bool s, const juce::String& p, const Options& o, Receiver r)
    : juce::Thread ("Raw MIDI stream")
    , fd (f)
    , isSocket (s)
    , path (p)
    , options (o)
    , receiver (std::move (r))
    , assembler ([] (const juce::MidiMessage&) {})
{}
RawMidiStream::~RawMidiStream() = default;
void RawMidiStream::stopReading() {}
bool RawMidiStream::write (const juce::MidiMessage&) { return false; }
void RawMidiStream::run() {}

#else

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <termios.h>
#include <unistd.h>

namespace
{
juce::String systemError() { return juce::String (std::strerror (errno)); }

int connectToSocket (const juce::String& path, juce::String& error)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    const auto utf8 = path.toRawUTF8();

    // The comparison leaves room for the terminating zero: where sun_path has 108 bytes, as on
    // Linux, a path of 107 bytes fits and one of 108 is refused before strcpy could overrun.
    if (std::strlen (utf8) >= sizeof (address.sun_path))
    {
        error = "socket path is too long";
        return -1;
    }

    std::strcpy (address.sun_path, utf8);

    // Non-blocking from the start: a server that does not accept fails at once.
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        // The text is made before close(), which may change errno.
        error = "cannot connect: " + systemError();

        if (fd >= 0)
            ::close (fd);

        return -1;
    }

    return fd;
}

int openDevice (const juce::String& path, const RawMidiStream::Options& options, juce::MemoryBlock& savedSettings,
                juce::String& error)
{
    // O_NONBLOCK: a serial line waiting for its carrier, or a FIFO, never holds the open up.
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);

    if (fd < 0)
    {
        // A raw MIDI device that another program has open (ALSA opens each once).
        error = errno == EBUSY ? juce::String ("busy: another program (a DAW, an editor) holds it. Close that program, then run again.")
                               : "cannot open: " + systemError();
        return -1;
    }

    // Only terminals have line settings to change. For another character device savedSettings
    // stays empty, and restoreSettings ignores a block of the wrong size.
    if (::isatty (fd))
    {
        // The terminal the tool runs in (/dev/tty, or its own pseudo-terminal)
        // is where its user types and reads: never a MIDI line.
        if (::tcgetsid (fd) != -1)
        {
            error = "this is the program's own terminal, not a MIDI line";
            ::close (fd);
            return -1;
        }

        savedSettings = SerialLine::saveSettings (fd);

        // On Linux configure can fail after the new settings were applied, when the speed read
        // back differs, so the failure path restores them too.
        if (! SerialLine::configure (fd, options.baudRate, error))
        {
            SerialLine::restoreSettings (fd, savedSettings);
            ::close (fd);
            return -1;
        }
    }

    return fd;
}
} // namespace

std::unique_ptr<RawMidiStream> RawMidiStream::open (const juce::String& path, const Options& options,
                                                    Receiver receiver, juce::String& error)
{
    struct stat info
    {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        error = "cannot open: " + systemError();
        return {};
    }

    const bool socket = S_ISSOCK (info.st_mode);

    if (! socket && ! S_ISCHR (info.st_mode))
    {
        error = "not a raw MIDI device, serial line or Unix domain socket";
        return {};
    }

    juce::MemoryBlock savedSettings;
    const int fd = socket ? connectToSocket (path, error) : openDevice (path, options, savedSettings, error);

    if (fd < 0)
        return {};

    // The constructor starts the reader, so the receiver and whenGone may run before open returns:
    // what they use must exist already.
    std::unique_ptr<RawMidiStream> stream (new RawMidiStream (fd, socket, path, options, std::move (receiver)));
    stream->savedLineSettings = std::move (savedSettings);
    return stream;
}

juce::String RawMidiStream::deviceIdentityOf (const juce::String& path)
{
    struct stat info
    {};

    if (path.isEmpty() || ::stat (path.toRawUTF8(), &info) != 0)
        return {};

    if (S_ISCHR (info.st_mode))
        return "device " + juce::String ((juce::uint64) info.st_rdev);

    return "file " + juce::String ((juce::uint64) info.st_dev) + ":" + juce::String ((juce::uint64) info.st_ino);
}

std::unique_ptr<RawMidiStream> RawMidiStream::adoptSocket (int socket, const juce::String& name,
                                                           const Options& options, Receiver receiver)
{
    ::fcntl (socket, F_SETFL, ::fcntl (socket, F_GETFL) | O_NONBLOCK);
    return std::unique_ptr<RawMidiStream> (new RawMidiStream (socket, true, name, options, std::move (receiver)));
}

RawMidiStream::RawMidiStream (int f, bool s, const juce::String& p, const Options& o, Receiver r)
    : juce::Thread ("Raw MIDI stream")
    , fd (f)
    , isSocket (s)
    , path (p)
    , options (o)
    , receiver (std::move (r))
    , assembler ([this] (const juce::MidiMessage& m) { receiver (m); })
{
    startThread();
}

RawMidiStream::~RawMidiStream()
{
    // The reader goes first so that it never polls a closed descriptor, whose number the system
    // may hand out again. Restoring the settings needs the descriptor still open.
    stopReading();
    SerialLine::restoreSettings (fd, savedLineSettings);
    ::close (fd);
}

void RawMidiStream::stopReading()
{
    // There is no time limit, so a receiver that blocks holds this up, and a call from the
    // receiver or whenGone would wait for its own thread.
    stopThread (-1); // the reader polls with a short time-out
}

void RawMidiStream::run()
{
    juce::uint8 buffer[1024];

    while (! threadShouldExit())
    {
        pollfd p { fd, POLLIN, 0 };

        // A time-out (0) or an interrupted wait (-1) goes back to the exit flag. A hang-up counts
        // as ready and is left for read() to report.
        if (::poll (&p, 1, 100) <= 0)
            continue;

        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n > 0)
        {
            assembler.feed (buffer, (size_t) n);
        }
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
        {
            // Cleared before whenGone, so isConnected() is already false inside the callback. The
            // descriptor itself stays open until the destructor.
            connected = false; // the other end has gone: nothing more will arrive

            if (options.whenGone)
                options.whenGone();

            return;
        }
    }
}

bool RawMidiStream::write (const juce::MidiMessage& message)
{
    // Held for the whole message, waits included, so two messages never mix on the wire. The
    // deadline is taken after the lock: with 2000 ms each, a second writer may return after about
    // 4 s.
    const std::lock_guard<std::mutex> wl (writeLock);
    const auto* data = message.getRawData();
    size_t left = (size_t) message.getRawDataSize();
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + options.writeTimeoutMs;

    while (left > 0 && connected)
    {
        // A socket whose peer has gone must not kill the process with SIGPIPE.
        const auto n = isSocket ? ::send (fd, data, left, MSG_NOSIGNAL) : ::write (fd, data, left);

        if (n > 0)
        {
            // A short write is normal on a non-blocking descriptor: if 100 of 300 bytes are taken,
            // the next round sends from byte 100 with 200 left.
            data += n;
            left -= (size_t) n;
            continue;
        }

        if (n < 0 && errno == EINTR)
            continue;

        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return false; // dropped, like a send to a port that has gone

        // The other end is not taking bytes now (a full buffer, a line held by
        // flow control): wait for room, but never past the deadline.
        const auto remaining = (int) (deadline - juce::Time::getMillisecondCounterHiRes());

        if (remaining <= 0)
            return false;

        // Slices of at most 100 ms let the loop see connected turn false: with 250 ms left it
        // waits up to 100, 100 and then 50.
        pollfd p { fd, POLLOUT, 0 };
        ::poll (&p, 1, juce::jmin (remaining, 100));
    }

    // False here means the loop ended because the reader found the stream gone.
    return left == 0;
}

#endif
