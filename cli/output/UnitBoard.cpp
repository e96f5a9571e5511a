/*
 * Shows units as a block of rows redrawn in place, or as a final table. Drawing composes each
 * row's text, cuts it to one screen line and remembers how many rows it wrote, which the next draw
 * needs to find the top of the block. The table keeps no state between calls.
 */
#include "cli/output/UnitBoard.h"
#include "cli/output/ProgressBar.h"
#include "cli/output/Terminal.h"

namespace
{
juce::String padded (const juce::String& text, int width)
{
    return text + juce::String::repeatedString (" ", juce::jmax (0, width - text.length()));
}
} // namespace

juce::String UnitBoard::rowText (const Row& row)
{
    const auto head = "unit " + juce::String (row.unit) + "  " + row.device + "  ";

    if (! row.started)
        return head + "starting";

    // Comes before the progress check, so a waiting unit shows no bar even if its report is in the
    // data phase.
    if (row.waitingForAttempt > 0)
        return head + "waiting for the device to answer again (attempt " + juce::String (row.waitingForAttempt) + " of " + juce::String (row.attempts) + ")";

    if (! row.ended && row.report.phase == UpdateReport::Phase::data)
        return head + progressBar (row.report.bytesWritten, row.report.totalBytes, 20);

    return head + row.statusLine;
}

void UnitBoard::draw (const std::vector<Row>& rows)
{
    std::string text = linesDrawn > 0 ? "\x1b[" + std::to_string (linesDrawn) + "A" : std::string();
    // Clearing to the line's end removes what a longer earlier row left behind.
    for (auto& row : rows)
        text += "\r\x1b[K" + Terminal::fitted (rowText (row)) + "\n";

    // A single write keeps the whole redraw under Terminal's lock, so no other thread's line lands
    // between the rows.
    Terminal::write (text);
    linesDrawn = (int) rows.size();
}

juce::StringArray UnitBoard::summary (const std::vector<Row>& rows)
{
    // clang-format off
    const juce::StringArray headings { "unit", "device", "ports", "result", "seconds" };
    // clang-format on
    std::vector<juce::StringArray> cells;

    for (auto& row : rows)
        cells.push_back ({ juce::String (row.unit), row.device, row.ports, row.statusLine, juce::String (row.seconds, 1) });

    std::vector<int> widths;

    for (int c = 0; c < headings.size(); ++c)
    {
        int width = headings[c].length();

        for (auto& line : cells)
            width = juce::jmax (width, line[c].length());

        widths.push_back (width);
    }

    auto lineOf = [&widths] (const juce::StringArray& line) {
        juce::String text;

        // Two spaces part the columns: at width 4, "3" gets five spaces after it. The last cell
        // needs no padding.
        for (int c = 0; c < line.size(); ++c)
            text += c + 1 < line.size() ? padded (line[c], widths[(size_t) c] + 2) : line[c];

        return text.trimEnd();
    };

    juce::StringArray table { lineOf (headings) };

    for (auto& line : cells)
        table.add (lineOf (line));

    return table;
}
