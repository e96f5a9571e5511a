#include "window/ControlMap.h"

#include <cstdio>

namespace
{
juce::String oneLine (const juce::String& text)
{
    return text.replace ("\\", "\\\\").replace ("\n", "\\n").replace ("\t", " ");
}

juce::FileBrowserComponent* findBrowser (juce::Component& c)
{
    if (auto* browser = dynamic_cast<juce::FileBrowserComponent*> (&c))
        return browser;

    for (auto* child : c.getChildren())
        if (auto* browser = findBrowser (*child))
            return browser;

    return nullptr;
}

void nameOpenButton (juce::Component& c)
{
    if (auto* button = dynamic_cast<juce::TextButton*> (&c); button != nullptr && button->getButtonText() == "Open")
        button->setComponentID ("chooser-open");

    for (auto* child : c.getChildren())
        nameOpenButton (*child);
}

// Whether the control is on the screen, from JUCE's own flags. Component::
// isShowing() asks the X server whether the window is minimised: a round trip
// on the message thread, during which Xlib reads whatever events have come
// into its queue, where JUCE 7.0.5's loop does not look until the display's
// socket is readable again. A close request could sit there unanswered.
bool onScreen (juce::Component& c)
{
    for (auto* p = &c; p != nullptr; p = p->getParentComponent())
        if (! p->isVisible())
            return false;

    return c.getTopLevelComponent()->isOnDesktop();
}

// JUCE's file chooser: its file name field and open button get IDs of their own.
void nameChooserControls (juce::Component& top)
{
    auto* browser = findBrowser (top);

    if (browser == nullptr)
        return;

    for (auto* child : browser->getChildren())
        if (auto* editor = dynamic_cast<juce::TextEditor*> (child); editor != nullptr && ! editor->isReadOnly())
            editor->setComponentID ("chooser-filename");

    nameOpenButton (top);
}
} // namespace

ControlMap::ControlMap (juce::File f, const double& p)
    : file (std::move (f))
    , progress (p)
{
    startTimer (100);
}

ControlMap::~ControlMap()
{
    stopTimer();
}

void ControlMap::timerCallback()
{
    // The first line counts the writes: a script that sees it advance knows the
    // message thread has worked through what was queued before.
    juce::StringArray lines { "#tick\t" + juce::String (++ticks) };
    auto& desktop = juce::Desktop::getInstance();

    for (int i = 0; i < desktop.getNumComponents(); ++i)
    {
        if (auto* top = desktop.getComponent (i); top != nullptr && onScreen (*top))
        {
            nameChooserControls (*top);
            describe (*top, lines);
        }
    }

    // Written whole, then renamed over the old one (which rename() does in one
    // step): a reader never sees half a map, nor none.
    const auto temporary = file.getSiblingFile (file.getFileName() + ".new");
    temporary.replaceWithText (lines.joinIntoString ("\n") + "\n", false, false, "\n");
    std::rename (temporary.getFullPathName().toRawUTF8(), file.getFullPathName().toRawUTF8());
}

void ControlMap::describe (juce::Component& c, juce::StringArray& lines)
{
    if (! onScreen (c))
        return;

    if (c.getComponentID().isNotEmpty())
    {
        juce::String text;

        if (auto* editor = dynamic_cast<juce::TextEditor*> (&c))
            text = editor->getText();
        else if (auto* button = dynamic_cast<juce::Button*> (&c))
            text = button->getButtonText();
        else if (auto* label = dynamic_cast<juce::Label*> (&c))
            text = label->getText();
        else if (auto* box = dynamic_cast<juce::ComboBox*> (&c))
        {
            juce::StringArray items;

            for (int i = 0; i < box->getNumItems(); ++i)
                items.add (box->getItemText (i));

            text = box->getText() + " | " + items.joinIntoString (" | ");
        }
        else if (dynamic_cast<juce::ProgressBar*> (&c) != nullptr)
            text = juce::String (progress, 3);

        const auto b = c.getScreenBounds();
        lines.add (c.getComponentID() + "\t" + juce::String (b.getX()) + "\t" + juce::String (b.getY()) + "\t" + juce::String (b.getWidth()) + "\t" + juce::String (b.getHeight()) + "\t" + (c.isEnabled() ? "1" : "0") + "\t" + oneLine (text));
    }

    for (auto* child : c.getChildren())
        describe (*child, lines);
}
