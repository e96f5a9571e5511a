#pragma once

#include <juce_core/juce_core.h>

/** When the window's watch asks a newly listed target candidate again that did
    not answer: a device may enumerate while it is still starting, and answer
    only seconds later. The pause doubles after each silent ask, up to a
    longest pause, and the asking stops once the window after the candidate
    appeared has passed (until the port lists change). Plain values, on the
    message thread; times from Clock::nowMs.
*/
class CandidateRetries
{
public:
    struct Schedule
    {
        double firstPauseMs = 500.0;
        double longestPauseMs = 4000.0;
        double windowMs = 15000.0; // from the candidate's appearance to the last ask
    };

    /** New candidates (identifiers) appeared at `nowMs` and were asked once. */
    void begin (const juce::StringArray& newCandidates, double nowMs)
    {
        candidates = newCandidates;
        appearedMs = nowMs;
        pauseMs = schedule.firstPauseMs;
        nextAskMs = nowMs + pauseMs;
    }

    /** Whether the candidates are to be asked again now. */
    bool due (double nowMs) const { return ! candidates.isEmpty() && nowMs >= nextAskMs; }

    /** They were asked again at `nowMs` and did not answer. */
    void silentAgain (double nowMs)
    {
        pauseMs = juce::jmin (pauseMs * 2.0, schedule.longestPauseMs);
        nextAskMs = nowMs + pauseMs;

        if (nextAskMs > appearedMs + schedule.windowMs)
            candidates.clear();
    }

    void stop() { candidates.clear(); }

    const juce::StringArray& waiting() const { return candidates; }

    Schedule schedule;

private:
    juce::StringArray candidates;
    double appearedMs = 0.0, pauseMs = 0.0, nextAskMs = 0.0;
};
