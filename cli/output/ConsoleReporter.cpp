/*
 * Receives an engine's callbacks, prints them in one fixed style and keeps the latest state for
 * the command to read. A status report is stored, passed to the record, printed, and in the data
 * phase handed to followBytesWritten, which drives the bar or the 10% lines and saves the byte
 * counts that progressChanged prints as JSON. `lock` is held from storing to printing, so lines
 * from different threads do not mix. It is not recursive, so the private helpers run under it and
 * must not call the public getters. beginAttempt has to come before each new attempt's reports.
 */
#include "cli/output/ConsoleReporter.h"
#include "cli/output/Messages.h"
#include "cli/output/ProgressBar.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Terminal.h"
#include "dfu/MessageLoop.h"
#include "rules/Clock.h"

namespace
{
using Clock::nowMs;

juce::String kib (juce::int64 bytes) { return juce::String ((double) bytes / 1024.0, 1); }

// Rounds before splitting, so 59.6 seconds becomes 60 and shows as "1:00", never "0:60".
juce::String minutesAndSeconds (double seconds)
{
    const auto s = (int) std::lround (seconds);
    return juce::String (s / 60) + ":" + juce::String (s % 60).paddedLeft ('0', 2);
}
} // namespace

ConsoleReporter::ConsoleReporter (Style outputStyle, MidiTrace* traceToUse)
    : style (outputStyle)
    , trace (traceToUse)
{
}

// Call with `lock` held, as it reads and clears `lineOpen`. The carriage return and erase sequence
// wipe an unfinished status or bar. Only the terminal style opens such a line, so logs and pipes
// get no escape codes from here.
void ConsoleReporter::printLine (const juce::String& line)
{
    Terminal::write ((lineOpen ? "\r\x1b[K" : "") + Terminal::printable (unitPrefix (unit) + line) + "\n");
    lineOpen = false;
}

// The var shares its object with the caller's, so "unit" is added to that same object. With a unit
// set, `object` must hold a DynamicObject.
void ConsoleReporter::printJson (juce::var object) const
{
    if (unit > 0)
        object.getDynamicObject()->setProperty ("unit", unit);

    JsonLines::print (object);
}

// The trace pointer is fixed at construction and needs no lock here; the record can be swapped
// during an update, so its lock is held through the whole call.
void ConsoleReporter::messageTraced (bool sent, const juce::MidiMessage& message)
{
    if (trace != nullptr)
        trace->message (sent, message, unit);

    const std::lock_guard<std::mutex> rl (recordLock);

    if (record != nullptr)
        record->messageTraced (sent, message);
}

void ConsoleReporter::setRecord (UpdateRecord* recordToFeed)
{
    // Every feed holds this lock while it uses the record, so taking it waits for a call still
    // running in the old one.
    const std::lock_guard<std::mutex> rl (recordLock);
    record = recordToFeed;
}

void ConsoleReporter::deviceReported (const juce::String& text, bool found)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Stored before the style and `printDeviceReports` are looked at, so the getters and the
    // record also learn of devices that are not printed.
    lastDevice = text;
    lastAnswered = found;

    {
        const std::lock_guard<std::mutex> rl (recordLock);

        if (record != nullptr)
            record->deviceReported (text, found);
    }

    if (! printDeviceReports || style == Style::quiet || style == Style::none)
        return;

    if (style == Style::json)
        printJson (JsonLines::object ({ { "event", "device" }, { "found", found }, { "name", found ? juce::var (text) : juce::var() } }));
    else if (found) // a failed handshake shows as the final status line
        printLine ("Target device: " + text);
}

void ConsoleReporter::updateReported (const UpdateReport& report)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto text = report.englishStatusLine();
    // Must be worked out before `latest` is overwritten, or the phase would be compared with
    // itself and only an attempt's first report would count as a beginning.
    const bool phaseBegins = ! anyReport || report.phase != latest.phase;
    lastStatus = text;
    latest = report;
    anyReport = true;

    {
        const std::lock_guard<std::mutex> rl (recordLock);

        if (record != nullptr)
            record->updateReported (report);
    }

    switch (style)
    {
        case Style::json:
            printJson (JsonLines::object ({ { "event", "status" }, { "text", text } }));
            break;

        case Style::verbose:
            printLine (text);
            break;

        case Style::log:
            // The erase wait and the data phase as they begin, and the end.
            if (report.isFinished())
            {
                printLine (text);
            }
            else if (phaseBegins)
            {
                printLine (text);
                // Makes followBytesWritten, called at the end of this same report, take the
                // current tenth as its starting point.
                tenthShown = false;
            }

            break;

        case Style::terminal:
            // The bar stands for the per-chunk lines; every other line replaces
            // the one before, and the final one stays.
            if (report.isFinished())
            {
                printLine (text);
            }
            else if (report.phase != UpdateReport::Phase::data)
            {
                // Written without a newline so the next status can replace it; `lineOpen` tells
                // printLine to erase it first.
                Terminal::write ("\r\x1b[K" + Terminal::fitted (text));
                lineOpen = true;
            }

            break;

        case Style::quiet:
            if (report.isFinished())
                printLine (text);

            break;

        case Style::none:
            break;
    }

    // Runs in every style, because progressChanged takes its byte counts from here. It comes after
    // the switch so that the line opening the phase precedes any percentage.
    if (report.phase == UpdateReport::Phase::data)
        followBytesWritten (report.bytesWritten, report.totalBytes);
}

void ConsoleReporter::progressChanged (double newProgress)
{
    // The exchange stores the new triple and returns the old one, so a repeated progress still
    // prints if its byte counts have moved. The initial -1 lets a first progress of 0 through.
    const std::lock_guard<std::mutex> sl (lock);

    // The engine may say the same progress twice (at the last acknowledgement and at the end): printed once.
    if (style == Style::json && std::exchange (lastJsonProgress, std::make_tuple (newProgress, lastBytes, lastTotal)) != std::make_tuple (newProgress, lastBytes, lastTotal))
        printJson (JsonLines::object ({ { "event", "progress" }, { "progress", newProgress }, { "bytes", lastBytes }, { "total", lastTotal } }));
}

// Called with the lock held.
void ConsoleReporter::followBytesWritten (juce::int64 bytesWritten, juce::int64 totalBytes)
{
    // Zero marks a data phase not yet timed. Bytes already counted in the first report are kept as
    // a base, so they do not inflate the rate.
    if (dataStartMs == 0.0)
    {
        dataStartMs = nowMs();
        dataStartBytes = bytesWritten;
    }

    lastBytes = bytesWritten;
    lastTotal = totalBytes;

    // Redraws are limited to about ten a second, but the complete count is drawn regardless, so
    // the bar can reach its end.
    if (style == Style::terminal && (nowMs() - lastDrawMs > 100.0 || bytesWritten == totalBytes))
        drawProgressBar (bytesWritten, totalBytes);

    // A line at each 10% of the image, up to 90%: the final line follows. The
    // line that began the data phase stands for the steps it has passed already.
    if (style == Style::log && totalBytes > 0)
    {
        // Multiplies before dividing to keep the integer step. If the phase opens at 35%,
        // `lastTenth` becomes 3 silently; 41% then prints "(40%)" and 45% nothing. A jump to 72%
        // prints only "(70%)".
        const auto tenth = (int) (bytesWritten * 10 / totalBytes);

        if (! tenthShown)
            lastTenth = tenth;
        else if (tenth > lastTenth && tenth < 10)
            printLine (lastStatus + "  (" + juce::String (tenth * 10) + "%)");

        lastTenth = juce::jmax (lastTenth, tenth);
        tenthShown = true;
    }
}

void ConsoleReporter::drawProgressBar (juce::int64 bytes, juce::int64 total)
{
    // With 8192 of 24576 bytes written 4 seconds after a start at 0, the rate is 2048 bytes a
    // second, shown as 2.0 KiB/s with 0:08 left. The phase's first report has no bytes beyond its
    // base, so the rate is 0 and "-:--" avoids a division by zero.
    const double seconds = (nowMs() - dataStartMs) / 1000.0;
    const double rate = seconds > 0.0 ? (double) (bytes - dataStartBytes) / seconds : 0.0;
    const auto eta = rate > 0.0 ? minutesAndSeconds ((double) (total - bytes) / rate) : juce::String ("-:--");

    Terminal::write ("\r\x1b[K" + Terminal::fitted (progressBar (bytes, total, 30) + "  " + kib ((juce::int64) rate) + " KiB/s  " + eta + " left"));

    lineOpen = true;
    lastDrawMs = nowMs();
}

void ConsoleReporter::updatingChanged (bool isUpdating)
{
    // The worker's last report: the command's message loop looks at once.
    if (! isUpdating)
        MessageLoop::wake();
}

// Only `automatic` leaves the switch and asks about the terminal. Style::none is never returned,
// so a caller wanting it must choose it itself.
ConsoleReporter::Style ConsoleReporter::styleFor (const OutputOptions& output)
{
    switch (output.style)
    {
        // clang-format off
        case OutputOptions::Style::json:      return Style::json;
        case OutputOptions::Style::quiet:     return Style::quiet;
        case OutputOptions::Style::verbose:   return Style::verbose;
        case OutputOptions::Style::automatic: break;
            // clang-format on
    }

    return Terminal::isTerminal (Terminal::Stream::output) ? Style::terminal : Style::log;
}

void ConsoleReporter::beginAttempt (int attempt, int attempts)
{
    const std::lock_guard<std::mutex> sl (lock);
    // Clearing `anyReport` makes the next report open a phase even if the last attempt ended in
    // the same one. The last status, device and report stay readable until new ones replace them.
    anyReport = tenthShown = false;
    lastTenth = 0;
    dataStartMs = lastDrawMs = 0.0;
    dataStartBytes = lastBytes = lastTotal = 0;

    {
        const std::lock_guard<std::mutex> rl (recordLock);

        if (record != nullptr)
            record->addLine ("Attempt " + juce::String (attempt) + " of " + juce::String (attempts));
    }

    if (style == Style::json)
        printJson (JsonLines::object ({ { "event", "attempt" }, { "attempt", attempt }, { "of", attempts } }));
    else if (style != Style::quiet)
        printLine ("Attempt " + juce::String (attempt) + " of " + juce::String (attempts));
}

juce::String ConsoleReporter::lastStatusLine() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastStatus;
}

// Returns a copy made under the lock, so the caller holds one consistent report while the worker
// stores the next.
UpdateReport ConsoleReporter::lastReport() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return latest;
}

bool ConsoleReporter::deviceAnswered() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastAnswered;
}

juce::String ConsoleReporter::lastTargetDevice() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return lastDevice;
}
