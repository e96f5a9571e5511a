#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The test hook of the window probe: ten times a second, writes every
    showing control that has a component ID, in every window of the process,
    to a file, one line each:

        ID <tab> x <tab> y <tab> width <tab> height <tab> enabled <tab> text

    with screen coordinates, enabled as 1 or 0, and the control's text (an
    editor's or label's text, a button's caption, a box's chosen item and then
    its items after " | "; the progress bar's value), line breaks written as \n.
    The first line, "#tick" and a count, says how often the map was written.
    End-to-end scripts find and operate the controls by their IDs through it
    (tests/window/controls.sh), never by screen positions of their own.

    JUCE's own file chooser sets no IDs: the hook gives its file name field the
    ID "chooser-filename" and its open button "chooser-open".
*/
class ControlMap : private juce::Timer
{
public:
    /** `progress` is read on the message thread, like the progress bar does. */
    ControlMap (juce::File file, const double& progress);
    ~ControlMap() override;

private:
    void timerCallback() override;
    void describe (juce::Component& c, juce::StringArray& lines);

    const juce::File file;
    const double& progress;
    juce::int64 ticks = 0;
};
