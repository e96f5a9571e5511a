#include "cli/output/Terminal.h"
#include "rules/PrintableText.h"

#include <cerrno>
#include <cstring>
#include <mutex>

#if JUCE_WINDOWS
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

namespace
{
// Guards the streams and `failure`: one whole line, or one whole redraw, at a time.
std::mutex& streamLock()
{
    static std::mutex lock;
    return lock;
}

int failure = 0;           // the first error of a write to standard output
bool outputClosed = false; // standard output was closed when the program started

#if JUCE_WINDOWS
HANDLE handleOf (Terminal::Stream stream)
{
    return GetStdHandle (stream == Terminal::Stream::output ? STD_OUTPUT_HANDLE : STD_ERROR_HANDLE);
}

bool isConsole (HANDLE handle)
{
    DWORD mode = 0;
    return GetConsoleMode (handle, &mode) != 0;
}

// A console shows UTF-16 whatever its code page; a pipe or a file gets UTF-8.
int writeAll (Terminal::Stream stream, const std::string& bytes)
{
    const auto handle = handleOf (stream);

    if (isConsole (handle))
    {
        const auto wide = juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
        const auto* text = wide.toWideCharPointer();
        const auto length = (DWORD) std::wcslen (text);
        DWORD written = 0;
        return WriteConsoleW (handle, text, length, &written, nullptr) != 0 ? 0 : EIO;
    }

    for (size_t done = 0; done < bytes.size();)
    {
        DWORD written = 0;

        if (! WriteFile (handle, bytes.data() + done, (DWORD) (bytes.size() - done), &written, nullptr) || written == 0)
            return GetLastError() == ERROR_NO_DATA || GetLastError() == ERROR_BROKEN_PIPE ? EPIPE : EIO;

        done += written;
    }

    return 0;
}
#else
int writeAll (Terminal::Stream stream, const std::string& bytes)
{
    const int fd = stream == Terminal::Stream::output ? STDOUT_FILENO : STDERR_FILENO;

    for (size_t done = 0; done < bytes.size();)
    {
        const auto n = ::write (fd, bytes.data() + done, bytes.size() - done);

        if (n < 0 && errno == EINTR)
            continue;

        if (n <= 0)
            return n < 0 ? errno : EIO;

        done += (size_t) n;
    }

    return 0;
}
#endif
} // namespace

namespace Terminal
{
std::string printable (const juce::String& text)
{
    return PrintableText::of (text).toStdString();
}

void printLine (const juce::String& text, Stream stream)
{
    write (printable (text) + "\n", stream);
}

void write (const std::string& bytes, Stream stream)
{
    const std::lock_guard<std::mutex> sl (streamLock());
    const auto error = stream == Stream::output && outputClosed ? EBADF : writeAll (stream, bytes);

    // A reader that went away (| head) has all it wanted: not a failure.
    if (error != 0 && error != EPIPE && stream == Stream::output && failure == 0)
        failure = error;
}

void outputWasClosed()
{
    const std::lock_guard<std::mutex> sl (streamLock());
    outputClosed = true;
}

juce::String outputProblem()
{
    const std::lock_guard<std::mutex> sl (streamLock());
    if (failure == EBADF && outputClosed)
        return "cannot write to standard output: it is closed";

    return failure == 0 ? juce::String() : "cannot write to standard output: " + juce::String (std::strerror (failure));
}

bool isTerminal (Stream stream)
{
#if JUCE_WINDOWS
    return isConsole (handleOf (stream));
#else
    return ::isatty (stream == Stream::output ? STDOUT_FILENO : STDERR_FILENO) != 0;
#endif
}

std::string fitted (const juce::String& text)
{
    int columns = 80;

#if JUCE_WINDOWS
    CONSOLE_SCREEN_BUFFER_INFO info;

    if (GetConsoleScreenBufferInfo (GetStdHandle (STD_OUTPUT_HANDLE), &info))
        columns = info.srWindow.Right - info.srWindow.Left + 1;
#else
    winsize size {};

    if (::ioctl (STDOUT_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0)
        columns = size.ws_col;
#endif

    // One column left free: a line that fills the last one wraps on some terminals.
    return printable (text.substring (0, columns - 1));
}
} // namespace Terminal
