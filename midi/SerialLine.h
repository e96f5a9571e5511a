#pragma once

#include <juce_core/juce_core.h>

/** Settings of a serial line that carries raw MIDI bytes. POSIX only. */
namespace SerialLine
{
/** DIN MIDI's own rate: the speed a serial line gets unless told otherwise. */
constexpr int midiBaudRate = 31250;

/** Puts the terminal behind `fd` into the state a MIDI link needs: raw
    bytes both ways, the modem lines ignored (CLOCAL) and the receiver on
    (CREAD), no hardware or software flow control, this speed both ways, and
    whatever was waiting in either direction thrown away. Returns false with
    the reason in `error` when the line refuses a setting.
*/
bool configure (int fd, int baudRate, juce::String& error);

/** The line's settings as they are now, for restoreSettings; empty when
    they cannot be read.
*/
juce::MemoryBlock saveSettings (int fd);

/** How long restoreSettings lets the bytes still in the line's buffer go out. */
constexpr int drainTimeoutMs = 2000;

/** Puts back settings that saveSettings read, as the line is let go: a
    terminal given to the tool is left as it was found. The bytes written
    before still go out at the speed they were written for (within
    drainTimeoutMs; what is left then is dropped).
*/
void restoreSettings (int fd, const juce::MemoryBlock& saved);

/** The speed the line runs at now, or -1 when it cannot be read. */
int currentBaudRate (int fd);

/** True for the speeds `configure` can set on this platform. */
bool isSupportedBaudRate (int baudRate);
}
