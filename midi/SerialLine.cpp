#include "midi/SerialLine.h"

#if JUCE_LINUX
// termios2 sets any speed (31,250 baud is not one of the classic B* rates).
// <asm/termbits.h> and <termios.h> define the same names, so this file uses
// the kernel's interface alone.
#include <asm/ioctls.h>
#include <asm/termbits.h>
#include <cerrno>
#include <cstring>

extern "C" int ioctl (int, unsigned long, ...);

namespace
{
juce::String systemError() { return juce::String (std::strerror (errno)); }

bool readSettings (int fd, termios2& settings)
{
    return ioctl (fd, TCGETS2, &settings) == 0;
}
} // namespace

bool SerialLine::configure (int fd, int baudRate, juce::String& error)
{
    termios2 settings {};

    if (! readSettings (fd, settings))
    {
        error = "cannot read the serial line's settings: " + systemError();
        return false;
    }

    // Raw bytes, as cfmakeraw makes them, with no software flow control either way.
    settings.c_iflag &= ~(tcflag_t) (IGNBRK | BRKINT | PARMRK | ISTRIP | INLCR | IGNCR | ICRNL | IXON | IXOFF | IXANY);
    settings.c_oflag &= ~(tcflag_t) OPOST;
    settings.c_lflag &= ~(tcflag_t) (ECHO | ECHONL | ICANON | ISIG | IEXTEN);

    // 8 data bits, no parity, one stop bit; modem lines ignored, receiver on,
    // no hardware flow control (a low CTS must never hold a message back).
    settings.c_cflag &= ~(tcflag_t) (CSIZE | PARENB | CSTOPB | CRTSCTS);
    settings.c_cflag |= CS8 | CLOCAL | CREAD;

    settings.c_cc[VMIN] = 1;
    settings.c_cc[VTIME] = 0;

    settings.c_cflag &= ~(tcflag_t) (CBAUD | (CBAUD << IBSHIFT));
    settings.c_cflag |= BOTHER | (BOTHER << IBSHIFT);
    settings.c_ispeed = (speed_t) baudRate;
    settings.c_ospeed = (speed_t) baudRate;

    if (ioctl (fd, TCSETS2, &settings) != 0)
    {
        error = "cannot set the serial line to raw mode at " + juce::String (baudRate) + " baud: " + systemError();
        return false;
    }

    // A driver that cannot run at the speed may round it or keep another.
    termios2 applied {};

    if (! readSettings (fd, applied) || applied.c_ospeed != (speed_t) baudRate)
    {
        error = "the serial line does not run at " + juce::String (baudRate) + " baud";
        return false;
    }

    // Stale bytes from before would otherwise reach the parser, or the device.
    ioctl (fd, TCFLSH, TCIOFLUSH);
    return true;
}

juce::MemoryBlock SerialLine::saveSettings (int fd)
{
    termios2 settings {};
    return readSettings (fd, settings) ? juce::MemoryBlock (&settings, sizeof (settings)) : juce::MemoryBlock();
}

void SerialLine::restoreSettings (int fd, const juce::MemoryBlock& saved)
{
    if (saved.getSize() != sizeof (termios2))
        return;

    // The last message's tail may still wait in the line's buffer: put back at
    // once, the old speed would send it garbled. It gets a bounded time to go
    // out (a 4 KiB buffer takes 1.3 s at 31,250 baud), then what is left is
    // dropped rather than sent at another speed, and a line that takes
    // nothing never holds the program.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + drainTimeoutMs;
    int waiting = 0;

    while (ioctl (fd, TIOCOUTQ, &waiting) == 0 && waiting > 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);

    if (waiting > 0)
        ioctl (fd, TCFLSH, TCOFLUSH);

    // Drained: TCSETSW2 waits only for what the hardware itself still holds.
    ioctl (fd, TCSETSW2, saved.getData());
}

int SerialLine::currentBaudRate (int fd)
{
    termios2 settings {};
    return readSettings (fd, settings) ? (int) settings.c_ospeed : -1;
}

bool SerialLine::isSupportedBaudRate (int baudRate)
{
    return baudRate > 0 && baudRate <= 4000000;
}

#elif ! JUCE_WINDOWS
#include <cerrno>
#include <cstring>
#include <sys/ioctl.h>
#include <termios.h>

namespace
{
speed_t standardSpeedFor (int baudRate)
{
    switch (baudRate)
    {
        // clang-format off
        case 9600:   return B9600;
        case 19200:  return B19200;
        case 38400:  return B38400;
        case 57600:  return B57600;
        case 115200: return B115200;
        case 230400: return B230400;
        default:     return 0;
            // clang-format on
    }
}
} // namespace

bool SerialLine::configure (int fd, int baudRate, juce::String& error)
{
    termios settings {};
    const auto speed = standardSpeedFor (baudRate);

    if (speed == 0)
    {
        error = juce::String (baudRate) + " baud cannot be set on this platform";
        return false;
    }

    if (::tcgetattr (fd, &settings) != 0)
    {
        error = "cannot read the serial line's settings: " + juce::String (std::strerror (errno));
        return false;
    }

    ::cfmakeraw (&settings);
    settings.c_iflag &= ~(tcflag_t) (IXON | IXOFF | IXANY);
    settings.c_cflag &= ~(tcflag_t) (CSTOPB | CRTSCTS);
    settings.c_cflag |= CLOCAL | CREAD;
    ::cfsetspeed (&settings, speed);

    if (::tcsetattr (fd, TCSANOW, &settings) != 0)
    {
        error = "cannot set the serial line to raw mode: " + juce::String (std::strerror (errno));
        return false;
    }

    ::tcflush (fd, TCIOFLUSH);
    return true;
}

juce::MemoryBlock SerialLine::saveSettings (int fd)
{
    termios settings {};
    return ::tcgetattr (fd, &settings) == 0 ? juce::MemoryBlock (&settings, sizeof (settings)) : juce::MemoryBlock();
}

void SerialLine::restoreSettings (int fd, const juce::MemoryBlock& saved)
{
    if (saved.getSize() != sizeof (termios))
        return;

    // As on Linux: what is still to go out goes out first, within a bound.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + drainTimeoutMs;
    int waiting = 0;

    while (::ioctl (fd, TIOCOUTQ, &waiting) == 0 && waiting > 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (10);

    if (waiting > 0)
        ::tcflush (fd, TCOFLUSH);

    ::tcsetattr (fd, TCSADRAIN, static_cast<const termios*> (saved.getData()));
}

int SerialLine::currentBaudRate (int) { return -1; }

bool SerialLine::isSupportedBaudRate (int baudRate)
{
    return standardSpeedFor (baudRate) != 0;
}

#else

bool SerialLine::configure (int, int, juce::String& error)
{
    error = "serial lines are not available on Windows";
    return false;
}

// clang-format off
juce::MemoryBlock SerialLine::saveSettings (int)                         { return {}; }
void SerialLine::restoreSettings (int, const juce::MemoryBlock&)         {}
int SerialLine::currentBaudRate (int)            { return -1; }
bool SerialLine::isSupportedBaudRate (int)        { return false; }
// clang-format on

#endif
