#pragma once

#include "cli/options/CliOptions.h"
#include "cli/output/MidiTrace.h"
#include "dfu/MIDI_DFU.h"
#include "dfu/UpdateRecord.h"

#include <mutex>
#include <tuple>

/** What the command line hears from an engine, printed in the form the
    output needs; it only listens (the unit that owns the engine, cli/devices/Unit.h,
    makes it the engine's listener):
    - terminal: one line that each status replaces, and a progress bar while data flows;
    - log (not a terminal): each phase as it begins (handshake, erase wait,
      data), a line at each 10% of the image, and the final status line;
    - quiet: the final status line only;
    - verbose: every status line;
    - json: one object per line;
    - none: nothing (flash --all's board on a terminal shows the units).
    Each attempt's final status line is printed as it comes, whatever the
    style (in json as a status object). Its calls come from the engine's
    worker, the MIDI input and the command's thread.
*/
class ConsoleReporter : public MIDI_DFU::Listener
{
public:
    enum class Style
    {
        terminal,
        log,
        quiet,
        verbose,
        json,
        none
    };

    /** `trace`, when given, sees every message; it must outlive the engine. */
    ConsoleReporter (Style outputStyle, MidiTrace* trace);

    /** The style the options and standard output call for: with none asked,
        a terminal gets the progress bar, anything else the log.
    */
    static Style styleFor (const OutputOptions& output);

    /** Marks the lines of attempt `attempt` of `attempts` (flash --retry), and
        starts counting this attempt's progress from nothing.
    */
    void beginAttempt (int attempt, int attempts);

    juce::String lastStatusLine() const;
    juce::String lastTargetDevice() const;

    /** Whether the latest handshake was answered. */
    bool deviceAnswered() const;

    /** The last step the update reported. */
    UpdateReport lastReport() const;

    /** When false, device reports are recorded but not printed (identify
        prints its own; a unit waiting for its device prints none).
    */
    std::atomic<bool> printDeviceReports { true };

    /** From now on the record hears everything the engine reports, as this
        does; nullptr for none. Once this returns, the record set before is
        reached by no thread any more (the MIDI input's included), so it may go.
    */
    void setRecord (UpdateRecord* recordToFeed);

    /** flash --all: the number of the unit this flashes, which begins each of
        its lines ("unit 2: ") and is the field "unit" of its JSON objects; its
        final status line is printed as soon as it comes. 0 for a flash of one
        device. Set before the update starts.
    */
    int unit = 0;

    /** Prints a JSON object on standard output, with the unit's field. */
    void printJson (juce::var object) const;

    void deviceReported (const juce::String& text, bool answered) override;
    void updateReported (const UpdateReport& report) override;
    void progressChanged (double newProgress) override;
    void updatingChanged (bool isUpdating) override;
    void messageTraced (bool sent, const juce::MidiMessage& message) override;

private:
    void followBytesWritten (juce::int64 bytesWritten, juce::int64 totalBytes);
    void drawProgressBar (juce::int64 bytes, juce::int64 total);
    void printLine (const juce::String& line);

    const Style style;
    MidiTrace* const trace;

    // Guards `record`: the worker and the MIDI input feed it, the command sets
    // and clears it. Taken inside `lock` (never the other way round) and on its
    // own by the MIDI input, which so never waits for a line being printed.
    std::mutex recordLock;
    UpdateRecord* record = nullptr;

    mutable std::mutex lock; // guards everything below: the worker prints, the caller reads
    juce::String lastStatus, lastDevice;
    bool lastAnswered = false;
    UpdateReport latest;
    bool lineOpen = false;   // terminal: the cursor is on an unfinished line
    bool anyReport = false;  // latest holds a report of this update
    int lastTenth = 0;       // log: the last 10% step passed
    bool tenthShown = false; // log: lastTenth counts since the data phase began
    double dataStartMs = 0.0, lastDrawMs = 0.0;
    juce::int64 dataStartBytes = 0, lastBytes = 0, lastTotal = 0;
    std::tuple<double, juce::int64, juce::int64> lastJsonProgress { -1.0, 0, 0 }; // json: the last progress printed

    JUCE_DECLARE_NON_COPYABLE (ConsoleReporter)
};
