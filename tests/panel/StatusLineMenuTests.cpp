#include "panel/StatusLineEditor.h"
#include "support/PanelUpdate.h"
#include "support/TempFiles.h"

#include <cstdlib>

// The status line's menu offers the latest update's record beside the
// editor's own items; the record is written into the user's state folder.
#if JUCE_LINUX
namespace
{
using StatusLineMenu = PanelWithDevice;

struct Item
{
    juce::String text;
    bool enabled;
};

std::vector<Item> menuOf (StatusLineEditor& editor)
{
    juce::PopupMenu menu;
    editor.addPopupMenuItems (menu, nullptr);
    std::vector<Item> items;

    for (juce::PopupMenu::MenuItemIterator i (menu); i.next();)
        if (! i.getItem().isSeparator)
            items.push_back ({ i.getItem().text, i.getItem().isEnabled });

    return items;
}

bool hasItem (const std::vector<Item>& items, const juce::String& text, bool enabled)
{
    for (auto& item : items)
        if (item.text == text)
            return item.enabled == enabled;

    return false;
}
} // namespace

TEST_F (StatusLineMenu, ShowsAndCopiesTheLatestUpdatesRecord)
{
    TempFile file (randomBytes (2048, 11));
    const auto state = file.folder.getChildFile ("state");
    ASSERT_EQ (setenv ("XDG_STATE_HOME", state.getFullPathName().toRawUTF8(), 1), 0);

    auto* editor = dynamic_cast<StatusLineEditor*> (panel->findChildWithID ("status"));
    ASSERT_NE (editor, nullptr) << "the status line is the control with component ID \"status\"";

    const auto before = menuOf (*editor);
    EXPECT_TRUE (hasItem (before, TRANS ("Select All"), true)) << "the editor's own items stay";
    EXPECT_TRUE (hasItem (before, "Show update log", false));
    EXPECT_TRUE (hasItem (before, "Copy update log", false));

    ASSERT_TRUE (start (file.path()));
    ASSERT_TRUE (waitForEnd());
    ASSERT_TRUE (lastStatus().startsWith ("Update Sucess!")) << lastStatus();

    const auto record = panel->latestRecord();
    EXPECT_EQ (record.getParentDirectory(), state.getChildFile ("tonflasher"));
    const auto text = record.loadFileAsString();
    EXPECT_TRUE (text.contains ("\nProgram: Tonflasher ")) << text;
    EXPECT_TRUE (text.contains ("(chosen in the window's MIDI Device In and Out boxes)")) << text;
    EXPECT_TRUE (text.contains ("\nResult: success (\"" + lastStatus() + "\")\n")) << text;

    const auto after = menuOf (*editor);
    EXPECT_TRUE (hasItem (after, "Show update log", true));
    EXPECT_TRUE (hasItem (after, "Copy update log", true));

    juce::File shown;
    juce::String copied;
    editor->showFile = [&] (const juce::File& f) { shown = f; return true; };
    editor->copyText = [&] (const juce::String& t) { copied = t; };

    editor->performPopupMenuAction (StatusLineEditor::showRecordItem);
    EXPECT_EQ (shown, record);
    EXPECT_EQ (editor->getText(), lastStatus()); // a viewer started: the line stays
    editor->performPopupMenuAction (StatusLineEditor::copyRecordItem);
    EXPECT_EQ (copied, text);

    // No viewer on the machine: the line says where the record is.
    editor->showFile = [] (const juce::File&) { return false; };
    editor->performPopupMenuAction (StatusLineEditor::showRecordItem);
    const juce::String withoutPath ("No program to show the update log was found (xdg-open): its file is ");
    EXPECT_EQ (editor->getText(), withoutPath + record.getFullPathName());

    // The line is wider than the field: it is scrolled to show the path from its start.
    const auto leftmost = editor->getTextIndexAt (2, editor->getHeight() / 2);
    EXPECT_LE (leftmost, withoutPath.length());
    EXPECT_GE (leftmost, withoutPath.length() - 6);
}

// "Show update log" hands the path to the desktop's opener as one argument:
// whatever the user's folder names hold, no shell reads them.
TEST (StatusLineViewer, PathReachesTheOpenerAsItIs)
{
    TempFile place ({});
    const auto bin = place.folder.getChildFile ("bin");
    const auto received = place.folder.getChildFile ("received.txt");
    const auto ran = place.folder.getChildFile ("ran");
    ASSERT_TRUE (bin.createDirectory().wasOk());

    // A stand-in for xdg-open that writes down what it was given.
    const auto opener = bin.getChildFile ("xdg-open");
    ASSERT_TRUE (opener.replaceWithText ("#!/bin/sh\nprintf '%s|%s' \"$#\" \"$1\" > '" + received.getFullPathName() + ".new' && mv '" + received.getFullPathName() + ".new' '" + received.getFullPathName() + "'\n",
                                         false, false, "\n"));
    ASSERT_TRUE (opener.setExecutePermission (true));

    // A state folder whose name a shell would run or cut short.
    const auto hostile = place.folder.getChildFile ("state $(touch " + ran.getFullPathName() + ") `touch " + ran.getFullPathName() + "` \"q\" 'a'")
                             .getChildFile ("update-20261217-000000-000.log");
    const auto made = hostile.create();
    ASSERT_TRUE (made.wasOk()) << made.getErrorMessage() << " " << hostile.getFullPathName();

    const auto path = juce::SystemStats::getEnvironmentVariable ("PATH", {});
    ASSERT_EQ (setenv ("PATH", (bin.getFullPathName() + ":" + path).toRawUTF8(), 1), 0);
    const bool started = StatusLineEditor::openWithSystemViewer (hostile);
    setenv ("PATH", path.toRawUTF8(), 1);
    ASSERT_TRUE (started);

    ASSERT_TRUE (pumpUntil ([&] { return received.existsAsFile(); }, 10000));
    EXPECT_EQ (received.loadFileAsString(), "1|" + hostile.getFullPathName());
    EXPECT_FALSE (ran.exists()) << "a shell ran part of the path";
}
#endif
