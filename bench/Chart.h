#pragma once

#include <juce_core/juce_core.h>

#include <vector>

/** The benchmark's latency sweep as a table (CSV) and a picture (SVG):
    throughput achieved and its bound against the device's reply latency, for
    each path.
*/
namespace Chart
{
struct Point
{
    juce::String path; // "console" or "window"
    double latencyMs = 0.0;
    juce::int64 imageBytes = 0;
    double seconds = 0.0;
    double boundSeconds = 0.0;
};

juce::String csv (const std::vector<Point>& points);
juce::String svg (const std::vector<Point>& points);
}
