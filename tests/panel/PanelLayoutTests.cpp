/*
 * Compares a freshly built panel with tables of expected values: child order, positions, names,
 * texts, editor flags, colours, fonts and two painted pixels. The table of controls at the top
 * serves the order test and the resize test, while the later tests keep their own short lists next
 * to their loops. No update is started and no control is clicked, so what is checked is the state
 * that construction leaves. Every test gets its own panel, so the tests can run in any order.
 */
#include "support/MessageLoop.h"
#include "support/RecordingPanel.h"

#include <gtest/gtest.h>

namespace
{
// GoogleTest constructs this fixture anew for each test, so a size set in one test is never seen
// by another.
class PanelLayout : public testing::Test
{
protected:
    RecordingPanel panelUnderTest;
    RecordingPanel* const panel = &panelUnderTest;
};

// One row of expectations for one control; the member text is only used to name the row in a
// failure message.
struct ControlCase
{
    const char* member;
    // The row holds a function taking the panel, not a pointer to the control, because the table
    // is built before any panel exists. A lambda without captures converts to this plain pointer.
    juce::Component* (*get) (MainContentComponent&);
    const char* componentName;
    const char* componentID; // what tools and end-to-end tests find it by
    juce::Rectangle<int> bounds;
};

// Fills the first two fields of a row from one member name: its spelling as text, and a lambda
// that fetches the control. The member has to be a smart pointer that can be reached through
// MainContentComponent.
#define CONTROL(m) #m, [](MainContentComponent & p) -> juce::Component* { return p.m.get(); }

// Row order matters: row i is compared with child i of the panel. A new control needs its row at
// the same position, and the literal 17 in the order test has to change with the table. Bounds are
// x, y, width, height, so the progress bar runs from x 168 to 568.
const ControlCase controls[] = {
    // clang-format off
    { CONTROL (progressBar),         "",                "progress-bar",        { 168, 208, 400, 24 } },
    { CONTROL (fileButton),          "new button",      "file-button",         { 16, 264, 136, 24 } },
    { CONTROL (startUpdateButton),   "new button",      "start-update",        { 170, 136, 150, 24 } },
    { CONTROL (filePathEditor),      "new text editor", "file-path",           { 168, 264, 286, 24 } },
    { CONTROL (midiOutBox),          "new combo box",   "midi-out",            { 170, 16, 398, 24 } },
    { CONTROL (midiInBox),           "new combo box",   "midi-in",             { 170, 48, 398, 24 } },
    { CONTROL (midiOutLabel),        "new label",       "midi-out-label",      { 16, 16, 144, 24 } },
    { CONTROL (midiInLabel),         "new label",       "midi-in-label",       { 16, 48, 144, 24 } },
    { CONTROL (refreshButton),       "new button",      "refresh",             { 16, 136, 136, 24 } },
    { CONTROL (targetDeviceLabel),   "new label",       "target-device-label", { 64, 88, 88, 24 } },
    { CONTROL (targetDeviceEditor),  "new text editor", "target-device",       { 170, 88, 192, 24 } },
    { CONTROL (addressLabel),        "new label",       "address-label",       { 376, 88, 72, 24 } },
    { CONTROL (addressEditor),       "new text editor", "address",             { 456, 88, 111, 24 } },
    { CONTROL (statusEditor),        "new text editor", "status",              { 170, 176, 400, 24 } },
    { CONTROL (fileSizeEditor),      "new text editor", "file-size",           { 456, 264, 110, 24 } },
    { CONTROL (statusLabel),         "new label",       "status-label",        { 16, 176, 144, 48 } },
    { CONTROL (fileInfoEditor),      "new text editor", "file-info",           { 16, 304, 576, 88 } },
    // clang-format on
};

#undef CONTROL
} // namespace

TEST_F (PanelLayout, SeventeenVisibleControlsInMemberOrderWithTheirBounds)
{
    // A wrong count ends the test here, since after a missing or extra child the rows would be
    // compared with the wrong controls.
    ASSERT_EQ (panel->getNumChildComponents(), 17);
    EXPECT_EQ (panel->getBounds(), juce::Rectangle<int> (0, 0, 600, 400));

    for (int i = 0; i < 17; ++i)
    {
        const auto& c = controls[i];
        auto* control = c.get (*panel);
        // Fatal, because the lines below dereference the pointer. The other checks carry on, so
        // one run lists every mismatch.
        ASSERT_NE (control, nullptr) << c.member;
        EXPECT_EQ (panel->getChildComponent (i), control) << c.member; // later controls lie above earlier ones
        EXPECT_EQ (control->getBounds(), c.bounds) << c.member;
        EXPECT_EQ (control->getName(), c.componentName) << c.member;
        EXPECT_EQ (control->getComponentID(), c.componentID) << c.member;
        EXPECT_TRUE (control->isVisible()) << c.member;
        EXPECT_TRUE (control->isEnabled()) << c.member;
    }
}

TEST_F (PanelLayout, ResizedMovesNothing)
{
    // A changed size makes JUCE call resized() at once. The explicit call after it runs the layout
    // again at an unchanged size, which would expose positions computed from the current ones.
    panel->setSize (800, 650);
    panel->resized();

    for (const auto& c : controls)
        EXPECT_EQ (c.get (*panel)->getBounds(), c.bounds) << c.member;

    panel->setSize (600, 400);
}

TEST_F (PanelLayout, TextsOfButtonsLabelsAndFields)
{
    EXPECT_EQ (panel->fileButton->getButtonText(), "file ...");
    EXPECT_EQ (panel->startUpdateButton->getButtonText(), "Start Update");
    EXPECT_EQ (panel->refreshButton->getButtonText(), "refresh");
    EXPECT_EQ (panel->midiOutLabel->getText(), "MIDI Device Out");
    EXPECT_EQ (panel->midiInLabel->getText(), "MIDI Device In");
    EXPECT_EQ (panel->targetDeviceLabel->getText(), "Target Device");
    // The comparison is exact: the trailing line feed belongs to the label's text.
    EXPECT_EQ (panel->addressLabel->getText(), "Address\n");
    EXPECT_EQ (panel->statusLabel->getText(), "Update Status");
    EXPECT_EQ (panel->addressEditor->getText(), "0x80000");
    EXPECT_EQ (panel->midiOutBox->getTextWhenNoChoicesAvailable(), "(no choices)");
    EXPECT_EQ (panel->midiInBox->getTextWhenNothingSelected(), "");

    for (auto* empty : { panel->filePathEditor.get(), panel->fileSizeEditor.get(), panel->fileInfoEditor.get() })
        EXPECT_TRUE (empty->isEmpty());

    // Empty, unless the platform's MIDI service is missing or refused (as on a machine with no sound devices).
    EXPECT_EQ (panel->statusEditor->getText(), MidiPorts::platformServiceProblem());
}

TEST_F (PanelLayout, OnlyTheAddressFieldTakesTyping)
{
    // Unlike the table of controls, these rows point straight at editors of this test's panel, so
    // they have to live inside the test.
    struct Flags
    {
        juce::TextEditor* editor;
        bool multiLine, readOnly, scrollbars, caret, menu;
    };
    const Flags table[] = {
        // clang-format off
        { panel->filePathEditor.get(),     false, true,  false, false, true },
        { panel->targetDeviceEditor.get(), false, true,  true,  false, true },
        { panel->addressEditor.get(),      false, false, false, true,  true },
        { panel->statusEditor.get(),       false, true,  true,  false, true },
        { panel->fileSizeEditor.get(),     false, true,  false, false, true },
        { panel->fileInfoEditor.get(),     true,  true,  true,  false, false },
        // clang-format on
    };

    for (const auto& f : table)
    {
        EXPECT_EQ (f.editor->isMultiLine(), f.multiLine);
        // Not a column of the table, as it holds for the multi-line field too.
        EXPECT_FALSE (f.editor->getReturnKeyStartsNewLine());
        EXPECT_EQ (f.editor->isReadOnly(), f.readOnly);
        EXPECT_EQ (f.editor->areScrollbarsShown(), f.scrollbars);
        EXPECT_EQ (f.editor->isCaretVisible(), f.caret);
        EXPECT_EQ (f.editor->isPopupMenuEnabled(), f.menu);
        EXPECT_EQ (f.editor->findColour (juce::TextEditor::backgroundColourId), juce::Colour (0xffcd9696));
        // findColour falls back to the look and feel, so it cannot tell who chose a colour. This
        // asks whether the editor has a text colour of its own, which is true for the file path
        // only.
        EXPECT_EQ (f.editor->isColourSpecified (juce::TextEditor::textColourId), f.editor == panel->filePathEditor.get());
    }

    EXPECT_EQ (panel->filePathEditor->findColour (juce::TextEditor::textColourId), juce::Colour (0xffffffff));
}

TEST_F (PanelLayout, ColoursAndFonts)
{
    for (auto* b : { panel->fileButton.get(), panel->startUpdateButton.get(), panel->refreshButton.get() })
    {
        EXPECT_EQ (b->findColour (juce::TextButton::buttonColourId), juce::Colour (0xffa45c5c));
        EXPECT_EQ (b->findColour (juce::TextButton::buttonOnColourId), juce::Colour (0xff866512));
        // A click does not leave the button switched on.
        EXPECT_FALSE (b->getClickingTogglesState());
    }

    for (auto* box : { panel->midiOutBox.get(), panel->midiInBox.get() })
    {
        EXPECT_EQ (box->findColour (juce::ComboBox::backgroundColourId), juce::Colour (0xffcd9696));
        EXPECT_FALSE (box->isTextEditable());
        EXPECT_EQ (box->getJustificationType(), juce::Justification (juce::Justification::centredLeft));
    }

    EXPECT_EQ (panel->progressBar->findColour (juce::ProgressBar::backgroundColourId), juce::Colour (0xffcd9696));
    EXPECT_EQ (panel->progressBar->findColour (juce::ProgressBar::foregroundColourId), juce::Colour (0xff7eb2c8));

    struct LabelCase
    {
        juce::Label* label;
        float height;
        // Kept as a plain int, so that the flag constants fit, and turned into a Justification for
        // the comparison.
        int justification;
    };
    const LabelCase labels[] = {
        // clang-format off
        { panel->midiOutLabel.get(),      15.0f, juce::Justification::centredRight },
        { panel->midiInLabel.get(),       15.0f, juce::Justification::centredRight },
        { panel->targetDeviceLabel.get(), 15.0f, juce::Justification::centredLeft },
        { panel->addressLabel.get(),      15.0f, juce::Justification::centredLeft },
        { panel->statusLabel.get(),       20.0f, juce::Justification::centredRight },
        // clang-format on
    };

    for (const auto& l : labels)
    {
        EXPECT_FLOAT_EQ (l.label->getFont().getHeight(), l.height);
        EXPECT_EQ (l.label->getFont().getTypefaceStyle(), "Regular");
        EXPECT_EQ (l.label->getJustificationType(), juce::Justification (l.justification));
        EXPECT_FALSE (l.label->isEditable());
    }

    EXPECT_FLOAT_EQ (panel->fileInfoEditor->getFont().getHeight(), 20.0f);
}

TEST_F (PanelLayout, PaintsItsBackground)
{
    // Renders the panel and its children into an image without needing a window. The scale stays
    // at 1, so pixel positions equal panel coordinates.
    const auto image = panel->createComponentSnapshot (panel->getLocalBounds());
    // Both points have to miss every control. (5, 5) lies left of and above the first ones, which
    // start at 16. (590, 250) lies below the progress bar, which ends at y 232, and above the file
    // row, which starts at y 264.
    EXPECT_EQ (image.getPixelAt (5, 5), juce::Colour (0xff938d8d));
    EXPECT_EQ (image.getPixelAt (590, 250), juce::Colour (0xff938d8d));
}
