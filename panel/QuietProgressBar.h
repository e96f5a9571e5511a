#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** JUCE's progress bar, with its look, colours and accessibility, without its
    timer: JUCE's polls its value every 30 ms while it is visible, and
    repaints at every poll once the value is full, so an idle window would
    keep waking up. This one is repainted only when its owner says the value
    may have changed (refresh) and it has. Message thread only.
*/
class QuietProgressBar : public juce::ProgressBar
{
public:
    explicit QuietProgressBar (double& valueToShow)
        : juce::ProgressBar (valueToShow)
        , value (valueToShow)
    {}

    /** Repaints when the value differs from the one shown; says whether it did. */
    bool refresh()
    {
        const auto now = juce::jlimit (0.0, 1.0, value);

        if (now == shown)
            return false;

        shown = now;
        repaint();

        if (auto* handler = getAccessibilityHandler())
            handler->notifyAccessibilityEvent (juce::AccessibilityEvent::valueChanged);

        return true;
    }

    double shownValue() const { return shown; }

    void paint (juce::Graphics& g) override
    {
        getLookAndFeel().drawProgressBar (g, *this, getWidth(), getHeight(), shown, juce::String (juce::roundToInt (shown * 100.0)) + "%");
    }

    void visibilityChanged() override {} // JUCE's starts its timer here

private:
    const double& value;
    double shown = juce::jlimit (0.0, 1.0, value);
};
