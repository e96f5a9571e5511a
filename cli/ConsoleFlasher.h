#pragma once

#include "dfu/MIDI_DFU.h"

#include <mutex>

/** The engine for the command line: its notifications write the same status
    lines the window shows, as plain lines, as a progress bar on a terminal, or
    as one JSON object per line. The update runs on the engine's worker while
    the calling thread runs the message loop, so the engine's clocks tick.
*/
class ConsoleFlasher : public MIDI_DFU
{
public:
    enum class Style { lines, terminal, json };

    explicit ConsoleFlasher (Style outputStyle);
    ~ConsoleFlasher() override;

    void showTargetDevice (juce::String text) override;
    void showStatus (juce::String text) override;
    void showProgress (double newProgress) override;
    void showBytesWritten (juce::int64 bytesWritten, juce::int64 totalBytes) override;
    void setUpdating (int isUpdating) override;

    /** Writes `file` at `address`; returns once the worker has ended. Stops the
        update early when `interrupted` becomes true.
    */
    UpdateResult flash (int address, const juce::File& file, const std::atomic<bool>& interrupted);

    juce::String lastStatusLine() const;
    juce::String lastTargetDevice() const;

    /** When false, device reports are recorded but not printed (identify prints its own). */
    bool printDeviceReports = true;

private:
    void drawProgressBar (juce::int64 bytes, juce::int64 total);

    const Style style;
    mutable std::mutex lock;
    juce::String lastStatus, lastDevice;
    bool lineOpen = false;                // terminal: the cursor is on an unfinished line
    double dataStartMs = 0.0, lastDrawMs = 0.0;
    juce::int64 dataStartBytes = 0, lastBytes = 0, lastTotal = 0;
};
