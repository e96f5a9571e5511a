#pragma once

#include "dfu/UpdateReport.h"

#include <vector>

/** How flash --all shows its units: on a terminal, one line per unit that is
    drawn again in place as the units go on; at the end, for any output but
    JSON, a table of what became of each.
*/
class UnitBoard
{
public:
    /** One unit as the board shows it. */
    struct Row
    {
        int unit = 0;
        juce::String device, ports; // its display name, and its input and output
        UpdateReport report;        // its last step; nothing yet while `started` is false
        bool started = false;
        juce::String statusLine; // the line of that step
        double seconds = 0.0;    // from the start to its end, or until now
        bool ended = false;
        int waitingForAttempt = 0; // waits for its device to answer again, to begin this attempt (--retry)
        int attempts = 1;
    };

    /** Draws the rows on the terminal: the first time below the cursor, then
        over the lines drawn before. Each row is cut to the terminal's width.
    */
    void draw (const std::vector<Row>& rows);

    /** The table of units, ports, final lines and seconds: a heading, and a line for each. */
    static juce::StringArray summary (const std::vector<Row>& rows);

    /** The line a unit's row shows: its number and device, then its progress
        while data flows, that it waits for its device (--retry), else its
        status line (its ports are in the table).
    */
    static juce::String rowText (const Row& row);

private:
    int linesDrawn = 0;
};
