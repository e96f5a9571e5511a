#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The status line: a text editor whose right-click menu adds, beside the
    editor's own items, "Show update log" and "Copy update log" for the record
    of the latest update (dfu/UpdateRecord.h). Nothing leaves the machine: the
    record is opened with the system's viewer or copied to the clipboard.
*/
class StatusLineEditor final : public juce::TextEditor
{
public:
    enum MenuItems
    {
        showRecordItem = 0x7a01,
        copyRecordItem = 0x7a02
    };

    /** `latestRecord` tells which record the items act on; none disables them. */
    explicit StatusLineEditor (std::function<juce::File()> latestRecord);

    void addPopupMenuItems (juce::PopupMenu& menu, const juce::MouseEvent* event) override;
    void performPopupMenuAction (int menuItemID) override;

    /** Opens the file with the desktop's viewer for its kind: on Linux
        xdg-open started with the path as its one argument, never through a
        shell, so no character of the path (`$(...)`, a backquote, a quote in
        $HOME or $XDG_STATE_HOME) can run a command or cut the path short.
        Returns at once; false when the viewer could not be started.
    */
    static bool openWithSystemViewer (const juce::File& file);

    /** What the items do; the system's viewer and clipboard unless a test
        replaces them. showFile returns false when no viewer could be started.
    */
    std::function<bool (const juce::File&)> showFile;
    std::function<void (const juce::String&)> copyText;

private:
    const std::function<juce::File()> latestRecord;
};
