#include "panel/StatusLineEditor.h"

#include <thread>

#if JUCE_LINUX
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

extern char** environ;
#endif

StatusLineEditor::StatusLineEditor (std::function<juce::File()> latest)
    : juce::TextEditor ("new text editor")
    , showFile ([] (const juce::File& f) { return openWithSystemViewer (f); })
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
    {
        // Without a viewer (no xdg-open) the user is told where the record is.
        // The line is longer than the field: it is scrolled to begin at the
        // path, which is what the user needs from it.
        if (! showFile (record))
        {
            const auto line = TRANS ("No program to show the update log was found (xdg-open): its file is <path>");
            setText (line.replace ("<path>", record.getFullPathName()), true);
            moveCaretToTop (false);

            // The caret goes to the path without scrolling, then the text is
            // scrolled by the caret's distance from the start.
            setScrollToShowCursor (false);
            setCaretPosition (line.indexOf ("<path>"));
            setScrollToShowCursor (true);
            scrollEditorToPositionCaret (juce::jmax (1, proportionOfWidth (0.05f)), getCaretRectangle().getY());
        }
    }
    else if (menuItemID == copyRecordItem && record.existsAsFile())
        copyText (record.loadFileAsString());
    else
        juce::TextEditor::performPopupMenuAction (menuItemID);
}

bool StatusLineEditor::openWithSystemViewer (const juce::File& file)
{
#if JUCE_LINUX
    // juce::File::startAsProcess runs `/bin/sh -c "xdg-open \"PATH\""`: the
    // path would be read by the shell. posix_spawn takes the arguments as they
    // are, and is safe to call from a process with threads (unlike a fork that
    // then allocates).
    const auto path = file.getFullPathName().toStdString();
    std::string program = "xdg-open";
    char* const argv[] = { program.data(), const_cast<char*> (path.c_str()), nullptr };

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_addopen (&actions, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen (&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);

    pid_t pid = 0;
    const bool started = posix_spawnp (&pid, argv[0], &actions, nullptr, argv, environ) == 0;
    posix_spawn_file_actions_destroy (&actions);

    // The opener hands the file to a viewer and ends: it is waited for off the
    // message thread, so it leaves no zombie behind.
    if (started)
        std::thread ([pid] { ::waitpid (pid, nullptr, 0); }).detach();

    return started;
#else
    // ShellExecute on Windows: the path is a parameter, not a command line.
    return file.startAsProcess();
#endif
}
