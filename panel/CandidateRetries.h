#pragma once

#include <juce_core/juce_core.h>

#include <map>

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

    /** New candidates (identifiers) appeared at `nowMs` and were asked once.
        Those still waiting stay, each with its own window; the pauses start
        again from the first.
    */
    void begin (const juce::StringArray& newCandidates, double nowMs)
    {
        for (auto& identifier : newCandidates)
            appearedMs[identifier] = nowMs;

        pauseMs = schedule.firstPauseMs;
        nextAskMs = nowMs + pauseMs;
    }

    /** Whether the candidates are to be asked again now. */
    bool due (double nowMs) const { return ! appearedMs.empty() && nowMs >= nextAskMs; }

    /** They were asked again at `nowMs` and did not answer: those whose
        window has passed by the next ask are left alone.
    */
    void silentAgain (double nowMs)
    {
        pauseMs = juce::jmin (pauseMs * 2.0, schedule.longestPauseMs);
        nextAskMs = nowMs + pauseMs;

        for (auto it = appearedMs.begin(); it != appearedMs.end();)
            it = nextAskMs > it->second + schedule.windowMs ? appearedMs.erase (it) : std::next (it);
    }

    void stop() { appearedMs.clear(); }

    /** The candidates still waiting, in the order of their identifiers. */
    juce::StringArray waiting() const
    {
        juce::StringArray identifiers;

        for (auto& [identifier, appeared] : appearedMs)
            identifiers.add (identifier);

        return identifiers;
    }

    Schedule schedule;

private:
    std::map<juce::String, double> appearedMs; // when each waiting candidate appeared
    double pauseMs = 0.0, nextAskMs = 0.0;
};
