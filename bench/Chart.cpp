/*
 * Turns the measured points into text, either a CSV table with one row for each point or a line
 * chart written out as SVG. Both derive their rates from a point's byte count and its two times,
 * the achieved one and the bound. The chart goes through the points once to find its scales, then
 * writes the grid, the axes and the lines in that order, because SVG paints later elements over
 * earlier ones.
 */
#include "bench/Chart.h"

namespace
{
double kibPerSecond (const Chart::Point& p, double seconds)
{
    // A time of zero gives a rate of 0 instead of a division by zero. 262144 bytes in 0.5 s give
    // 512.
    return seconds > 0.0 ? (double) p.imageBytes / 1024.0 / seconds : 0.0;
}

// JUCE writes a double with 0 decimals in full: whole numbers are rounded here.
juce::String number (double v, int decimals = 1)
{
    return decimals == 0 ? juce::String ((juce::int64) std::llround (v)) : juce::String (v, decimals);
}
} // namespace

juce::String Chart::csv (const std::vector<Point>& points)
{
    juce::String text ("path,latency_ms,image_bytes,seconds,achieved_bytes_per_second,bound_bytes_per_second,ratio\n");

    // The last column is the bound's time over the achieved time: 0.9 s against 1 s is written as
    // 0.9000, and 1 means as fast as the bound.
    for (auto& p : points)
        text << p.path << "," << number (p.latencyMs) << "," << p.imageBytes << "," << number (p.seconds, 4) << ","
             << number ((double) p.imageBytes / p.seconds, 0) << "," << number ((double) p.imageBytes / p.boundSeconds, 0) << ","
             << number (p.boundSeconds / p.seconds, 4) << "\n";

    return text;
}

juce::String Chart::svg (const std::vector<Point>& points)
{
    constexpr double width = 720, height = 440, left = 70, right = 170, top = 40, bottom = 60;
    const double plotW = width - left - right, plotH = height - top - bottom;

    // Starting from 1 keeps both scales above zero, so the divisions in x and y hold with no
    // points at all or with every point at latency 0.
    double maxLatency = 1.0, maxRate = 1.0;

    for (auto& p : points)
    {
        maxLatency = juce::jmax (maxLatency, p.latencyMs);
        maxRate = juce::jmax (maxRate, kibPerSecond (p, p.boundSeconds), kibPerSecond (p, p.seconds));
    }

    // Rounding up to a multiple of 50 puts the five grid steps on multiples of 10: 463 becomes
    // 500, with lines at 0, 100 and so on.
    maxRate = std::ceil (maxRate / 50.0) * 50.0;
    auto x = [&] (double latency) { return left + plotW * latency / maxLatency; };
    // SVG's y grows downwards, so the rate is turned over: 0 lands at 380, the bottom of the plot,
    // and maxRate at 40, its top.
    auto y = [&] (double rate) { return top + plotH * (1.0 - rate / maxRate); };

    juce::String s;
    s << "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"" << (int) width << "\" height=\"" << (int) height
      << "\" font-family=\"sans-serif\" font-size=\"12\">\n"
      << "<rect width=\"100%\" height=\"100%\" fill=\"white\"/>\n"
      << "<text x=\"" << (int) left << "\" y=\"24\" font-size=\"15\">Throughput against the device's reply latency</text>\n";

    // Axes, grid and ticks.
    for (int i = 0; i <= 5; ++i)
    {
        const auto rate = maxRate * i / 5.0;
        s << "<line x1=\"" << number (left) << "\" x2=\"" << number (left + plotW) << "\" y1=\"" << number (y (rate))
          << "\" y2=\"" << number (y (rate)) << "\" stroke=\"#ddd\"/>\n"
          << "<text x=\"" << number (left - 8) << "\" y=\"" << number (y (rate) + 4) << "\" text-anchor=\"end\">"
          << number (rate, 0) << "</text>\n";
    }

    for (int latency = 0; latency <= (int) maxLatency; ++latency)
        s << "<text x=\"" << number (x (latency)) << "\" y=\"" << number (top + plotH + 18) << "\" text-anchor=\"middle\">"
          << latency << "</text>\n";

    s << "<line x1=\"" << number (left) << "\" x2=\"" << number (left) << "\" y1=\"" << number (top) << "\" y2=\""
      << number (top + plotH) << "\" stroke=\"black\"/>\n"
      << "<line x1=\"" << number (left) << "\" x2=\"" << number (left + plotW) << "\" y1=\"" << number (top + plotH)
      << "\" y2=\"" << number (top + plotH) << "\" stroke=\"black\"/>\n"
      << "<text x=\"" << number (left + plotW / 2) << "\" y=\"" << number (height - 16)
      << "\" text-anchor=\"middle\">device reply latency, ms</text>\n"
      << "<text transform=\"translate(18," << number (top + plotH / 2) << ") rotate(-90)\" text-anchor=\"middle\">image KiB/s</text>\n";

    struct Series
    {
        juce::String path;
        bool bound;
        const char* colour;
        const char* dash;
        const char* label;
    };
    // The bound's line is drawn from the console points alone; the window points' own bounds
    // appear only in the CSV. An empty dash gives a solid line.
    const Series series[] = {
        // clang-format off
        { "console", true,  "#888", "6,4", "bound" },
        { "console", false, "#1f77b4", "",  "console path" },
        { "window",  false, "#d62728", "",  "window path" },
        // clang-format on
    };

    int legendRow = 0;

    for (auto& line : series)
    {
        juce::String pointsText;

        for (auto& p : points)
            if (p.path == line.path)
                pointsText << number (x (p.latencyMs)) << "," << number (y (kibPerSecond (p, line.bound ? p.boundSeconds : p.seconds))) << " ";

        // A path that was not run has no points. It gets neither a line nor a gap in the legend,
        // because legendRow moves on only for lines that are drawn.
        if (pointsText.isEmpty())
            continue;

        s << "<polyline fill=\"none\" stroke=\"" << line.colour << "\" stroke-width=\"2\""
          << (juce::String (line.dash).isNotEmpty() ? " stroke-dasharray=\"" + juce::String (line.dash) + "\"" : juce::String())
          << " points=\"" << pointsText.trim() << "\"/>\n";

        // The legend rows sit at 50, 70 and 90.
        const auto ly = top + 10 + 20 * legendRow++;
        s << "<line x1=\"" << number (left + plotW + 16) << "\" x2=\"" << number (left + plotW + 44) << "\" y1=\"" << number (ly)
          << "\" y2=\"" << number (ly) << "\" stroke=\"" << line.colour << "\" stroke-width=\"2\""
          << (juce::String (line.dash).isNotEmpty() ? " stroke-dasharray=\"" + juce::String (line.dash) + "\"" : juce::String())
          << "/>\n<text x=\"" << number (left + plotW + 50) << "\" y=\"" << number (ly + 4) << "\">" << line.label << "</text>\n";
    }

    return s + "</svg>\n";
}
