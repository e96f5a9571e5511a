/*
 * Shows an update's progress on the console as JSON events, plain lines, or a status line and bar
 * redrawn in place. The engine reports through the overridden show methods, each of which takes
 * the lock, since reports can come from the worker or the MIDI input while other threads read the
 * last status and device. lineOpen remembers that the terminal's current line has no line break
 * yet. flash blocks until the update is over and then leaves the final status on a line of its
 * own.
 */
#include "cli/ConsoleFlasher.h"
#include "cli/JsonLines.h"
#include "dfu/MessageLoop.h"

#include <iostream>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

juce::String kib (juce::int64 bytes) { return juce::String ((double) bytes / 1024.0, 1); }

// Rounds before splitting, so 59.6 seconds gives 1:00 and not 0:60; 125.4 gives 2:05.
juce::String minutesAndSeconds (double seconds)
{
    const auto s = (int) std::lround (seconds);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

ConsoleFlasher::ConsoleFlasher (Style outputStyle) : style (outputStyle) {}

ConsoleFlasher::~ConsoleFlasher()
{
    // The worker and the MIDI input call into this class: stop them while its members exist.
    stopEngine();
}

// The text is stored even when printing is off, because identify turns printing off and reads the
// name through lastTargetDevice.
void ConsoleFlasher::showTargetDevice (juce::String text)
{
    const std::lock_guard<std::mutex> sl (lock);
    lastDevice = text;

    if (! printDeviceReports)
        return;

    const bool found = text != noTargetDeviceText();

    if (style == Style::json)
        JsonLines::print (JsonLines::object ({ { "event", "device" }, { "found", found }, { "name", found ? juce::var (text) : juce::var() } }));
    else if (found) // a failed handshake also shows as the status line
        std::cout << (lineOpen ? "\r\x1b[K" : "") << "Target device: " << text.toStdString() << std::endl;

    lineOpen = false;
}

void ConsoleFlasher::showStatus (juce::String text)
{
    const std::lock_guard<std::mutex> sl (lock);
    lastStatus = text;

    switch (style)
    {
        case Style::json:
            JsonLines::print (JsonLines::object ({ { "event", "status" }, { "text", text } }));
            break;

        case Style::lines:
            std::cout << text.toStdString() << std::endl;
            break;

        case Style::terminal:
            // The bar stands for the per-chunk lines; every other line replaces the one before.
            if (! text.startsWith ("File Write Start..."))
            {
                // Carriage return plus the erase sequence clears what the line held, so a shorter
                // text leaves no remains of a longer one.
                std::cout << "\r\x1b[K" << text.toStdString() << std::flush;
                lineOpen = true;
            }

            break;
    }
}

void ConsoleFlasher::showProgress (double newProgress)
{
    // Called before the lock is taken: std::mutex is not recursive, so a base method that led back
    // into a locking override would hang.
    MIDI_DFU::showProgress (newProgress);

    const std::lock_guard<std::mutex> sl (lock);

    if (style == Style::json)
        JsonLines::print (JsonLines::object ({ { "event", "progress" }, { "progress", newProgress }, { "bytes", lastBytes }, { "total", lastTotal } }));
}

void ConsoleFlasher::showBytesWritten (juce::int64 bytesWritten, juce::int64 totalBytes)
{
    const std::lock_guard<std::mutex> sl (lock);

    // The first report sets the baseline for the speed, so bytes already counted by then do not
    // inflate the rate. A zero time means no baseline yet.
    if (dataStartMs == 0.0)
    {
        dataStartMs = nowMs();
        dataStartBytes = bytesWritten;
    }

    lastBytes = bytesWritten;
    lastTotal = totalBytes;

    // Redraws at most about every 100 ms, except for the final count, which is drawn at once so
    // the bar ends full.
    if (style == Style::terminal && (nowMs() - lastDrawMs > 100.0 || bytesWritten == totalBytes))
        drawProgressBar (bytesWritten, totalBytes);
}

// Must be called with the lock held, and takes none itself. Halfway through 61440 bytes, 10 s
// after a baseline of 0, it shows 15 of 30 marks, 50%, 3.0 KiB/s and 0:10 left. A total of 0
// counts as complete, which avoids a division by zero.
void ConsoleFlasher::drawProgressBar (juce::int64 bytes, juce::int64 total)
{
    constexpr int width = 30;
    const double fraction = total > 0 ? (double) bytes / (double) total : 1.0;
    const int filled = (int) (fraction * width);

    const double seconds = (nowMs() - dataStartMs) / 1000.0;
    const double rate = seconds > 0.0 ? (double) (bytes - dataStartBytes) / seconds : 0.0;
    const auto eta = rate > 0.0 ? minutesAndSeconds ((double) (total - bytes) / rate) : juce::String ("-:--");

    std::cout << "\r\x1b[K[" << juce::String::repeatedString ("#", filled).toStdString()
              << juce::String::repeatedString ("-", width - filled).toStdString() << "] "
              << juce::String ((int) (fraction * 100.0)).paddedLeft (' ', 3).toStdString() << "%  "
              << kib (bytes).toStdString() << "/" << kib (total).toStdString() << " KiB  "
              << kib ((juce::int64) rate).toStdString() << " KiB/s  "
              << eta.toStdString() << " left" << std::flush;

    lineOpen = true;
    lastDrawMs = nowMs();
}

void ConsoleFlasher::setUpdating (int isUpdating)
{
    // The worker's last report: the message loop in flash() can stop.
    if (isUpdating == 0)
        MessageLoop::wake();
}

MIDI_DFU::UpdateResult ConsoleFlasher::flash (int address, const juce::File& file, const std::atomic<bool>& interrupted)
{
    // Runs without the lock, which is taken only afterwards: the reports made during the update
    // need it.
    const auto result = runUpdate (address, file, [&interrupted] { return interrupted.load(); });
    const std::lock_guard<std::mutex> sl (lock);

    if (style == Style::terminal)
        std::cout << "\r\x1b[K" << lastStatus.toStdString() << std::endl;

    lineOpen = false;
    return result;
}

juce::String ConsoleFlasher::lastStatusLine() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastStatus;
}

juce::String ConsoleFlasher::lastTargetDevice() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastDevice;
}
