/*
 * Keeps one open port for each path that could be opened, and the last problem of each path tried,
 * both under one lock. openMissing and reopenIfGone end in open(), which needs that lock held and
 * stores the outcome that problemWith reads. A path that failed stays out of `opened`, so the next
 * openMissing tries it again.
 */
#include "cli/devices/Streams.h"

Streams::Streams (juce::StringArray pathsToOpen, int rate)
    : paths (std::move (pathsToOpen))
    , baudRate (rate)
{
}

bool Streams::openMissing()
{
    const std::lock_guard<std::mutex> sl (lock);
    bool all = true;

    for (auto& path : paths)
    {
        juce::String problem;

        // A stream whose other end has gone still counts as open here; reopenIfGone is what checks
        // the connection.
        if (opened.count (path) == 0 && ! open (path, problem))
            all = false;
    }

    return all;
}

bool Streams::reopenIfGone (const juce::String& path, juce::String& problem)
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto found = opened.find (path);

    if (found != opened.end())
    {
        if (found->second->getStream().isConnected())
            return true;

        // The old port is destroyed before its path is opened again.
        opened.erase (found);
    }

    return open (path, problem);
}

juce::String Streams::problemWith (const juce::String& path) const
{
    const std::lock_guard<std::mutex> sl (lock);
    const auto found = problems.find (path);
    // Also empty for a path that was never tried.
    return found != problems.end() ? found->second : juce::String();
}

// Called with the lock held.
bool Streams::open (const juce::String& path, juce::String& problem)
{
    // A path that appeared during --wait may name a device already open by another.
    const auto identity = RawMidiStream::deviceIdentityOf (path);

    for (auto& [other, stream] : opened)
        if (identity.isNotEmpty() && other != path && RawMidiStream::deviceIdentityOf (other) == identity)
            problem = "the same device as --port " + other + ": a stream is one unit";

    RawMidiStream::Options options;
    options.baudRate = baudRate;

    if (problem.isEmpty())
        if (auto stream = RawMidiStreamPort::open (path, options, problem))
            opened[path] = std::move (stream);

    // Stored on success too: the empty text clears an earlier failure.
    problems[path] = problem;
    return problem.isEmpty();
}
