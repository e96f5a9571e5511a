#include "midi/RawMidiStreamPort.h"

#if JUCE_WINDOWS

std::unique_ptr<RawMidiStreamPort> RawMidiStreamPort::open (const juce::String&, juce::String& error)
{
    error = "raw MIDI streams are not available on Windows";
    return {};
}

RawMidiStreamPort::RawMidiStreamPort (int f, bool s, const juce::String& p)
    : juce::Thread ("Raw MIDI stream"), fd (f), isSocket (s), path (p), assembler ([] (const juce::MidiMessage&) {}) {}
RawMidiStreamPort::~RawMidiStreamPort() = default;
void RawMidiStreamPort::run() {}
void RawMidiStreamPort::writeMessage (const juce::MidiMessage&) {}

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

    if (std::strlen (utf8) >= sizeof (address.sun_path))
    {
        error = "socket path is too long";
        return -1;
    }

    std::strcpy (address.sun_path, utf8);
    const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);

    if (fd < 0 || ::connect (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
    {
        error = "cannot connect: " + systemError();

        if (fd >= 0)
            ::close (fd);

        return -1;
    }

    return fd;
}

int openDevice (const juce::String& path, juce::String& error)
{
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_NOCTTY | O_CLOEXEC);

    if (fd < 0)
    {
        error = "cannot open: " + systemError();
        return -1;
    }

    // A serial port passes every byte unchanged only in raw mode.
    termios settings {};

    if (::isatty (fd) && ::tcgetattr (fd, &settings) == 0)
    {
        ::cfmakeraw (&settings);

        if (::tcsetattr (fd, TCSANOW, &settings) != 0)
        {
            error = "cannot set the serial port to raw mode: " + systemError();
            ::close (fd);
            return -1;
        }
    }

    return fd;
}
} // namespace

std::unique_ptr<RawMidiStreamPort> RawMidiStreamPort::open (const juce::String& path, juce::String& error)
{
    struct stat info {};

    if (::stat (path.toRawUTF8(), &info) != 0)
    {
        error = "cannot open: " + systemError();
        return {};
    }

    const bool isSocket = S_ISSOCK (info.st_mode);

    if (! isSocket && ! S_ISCHR (info.st_mode))
    {
        error = "not a raw MIDI device, serial port or Unix domain socket";
        return {};
    }

    const int fd = isSocket ? connectToSocket (path, error) : openDevice (path, error);

    if (fd < 0)
        return {};

    return std::unique_ptr<RawMidiStreamPort> (new RawMidiStreamPort (fd, isSocket, path));
}

RawMidiStreamPort::RawMidiStreamPort (int f, bool s, const juce::String& p)
    : juce::Thread ("Raw MIDI stream"), fd (f), isSocket (s), path (p),
      assembler ([this] (const juce::MidiMessage& m) { input->post (m); })
{
    const juce::MidiDeviceInfo info ("Raw MIDI stream " + path, path);
    input = std::make_unique<VirtualMidiInputSource> (info);
    output = std::make_unique<VirtualMidiOutputSink> (info, [this] (const juce::MidiMessage& m) { writeMessage (m); });
    startThread();
}

RawMidiStreamPort::~RawMidiStreamPort()
{
    output.reset(); // waits for a write in progress
    stopThread (2000);
    input.reset();
    ::close (fd);
}

void RawMidiStreamPort::run()
{
    juce::uint8 buffer[1024];

    while (! threadShouldExit())
    {
        pollfd p { fd, POLLIN, 0 };

        if (::poll (&p, 1, 100) <= 0)
            continue;

        const auto n = ::read (fd, buffer, sizeof (buffer));

        if (n > 0)
            assembler.feed (buffer, (size_t) n);
        else if (n == 0 || (errno != EINTR && errno != EAGAIN))
            return; // the other end has gone: nothing more will arrive
    }
}

void RawMidiStreamPort::writeMessage (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    size_t left = (size_t) message.getRawDataSize();

    while (left > 0)
    {
        // A socket whose peer has gone must not kill the process with SIGPIPE.
        const auto n = isSocket ? ::send (fd, data, left, MSG_NOSIGNAL) : ::write (fd, data, left);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return; // dropped, like a send to a port that has gone

        data += n;
        left -= (size_t) n;
    }
}

#endif
