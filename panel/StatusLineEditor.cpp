#include "panel/StatusLineEditor.h"

StatusLineEditor::StatusLineEditor (std::function<juce::File()> latest)
    : juce::TextEditor ("new text editor")
    , showFile ([] (const juce::File& f) { f.startAsProcess(); })
    , copyText ([] (const juce::String& text) { juce::SystemClipboard::copyTextToClipboard (text); })
    , latestRecord (std::move (latest))
{
}

void StatusLineEditor::addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event)
{
    juce::TextEditor::addPopupMenuItems (menu, event);

    const bool any = latestRecord().existsAsFile();
    menu.addSeparator();
    menu.addItem (showRecordItem, TRANS ("Show update log"), any);
    menu.addItem (copyRecordItem, TRANS ("Copy update log"), any);
}

void StatusLineEditor::performPopupMenuAction (int menuItemID)
{
    const auto record = latestRecord();

    if (menuItemID == showRecordItem && record.existsAsFile())
        showFile (record);
    else if (menuItemID == copyRecordItem && record.existsAsFile())
        copyText (record.loadFileAsString());
    else
        juce::TextEditor::performPopupMenuAction (menuItemID);
}
