/*
 * Builds the update window's controls at fixed positions, filters what may be typed as a start
 * address, and runs the first device search. The constructor makes the controls through shared
 * local helpers, gives them their IDs, and then searches, because the search writes into the boxes
 * and text fields. The device watch's timer starts only after that search. The search blocks the
 * calling thread for its pause, so construction takes at least that long.
 */
#include "panel/MainContentComponent.h"
#include "panel/StatusLineEditor.h"
#include "rules/StartAddress.h"

namespace
{
/** Lets into the address field only what StartAddress::read takes whole. */
struct AddressInputFilter : public juce::TextEditor::InputFilter
{
    // Tries the new characters one at a time against the whole text the field would then hold, so
    // a rule about the full address also covers a paste into its middle. Pasting "1g2" into an
    // empty field gives "12": "1" passes, "1g" is refused, and "12" passes.
    juce::String filterNewText (juce::TextEditor& editor, const juce::String& newInput) override
    {
        const auto text = editor.getText();
        const auto selection = editor.getHighlightedRegion();
        // The insertion replaces the selection, so the selected text is left out of the check.
        // Without a selection the region is empty at the caret, and the two parts together are the
        // whole text.
        const auto before = text.substring (0, selection.getStart());
        const auto after = text.substring (selection.getEnd());
        juce::String accepted;

        for (auto c : newInput)
        {
            // Built on what was accepted so far: a refused character is skipped, and those after
            // it are judged as if it had not been there.
            const auto candidate = accepted + juce::String::charToString (c);

            if (StartAddress::isTypable (before + candidate + after))
                accepted = candidate;
        }

        return accepted;
    }
};
} // namespace

namespace
{
// clang-format off
const juce::Colour panelBackground    (0xff938d8d);
// Shared by the text fields, both device boxes and the progress bar's background.
const juce::Colour fieldBackground    (0xffcd9696);
const juce::Colour buttonColour       (0xffa45c5c);
const juce::Colour buttonOnColour     (0xff866512);
const juce::Colour progressForeground (0xff7eb2c8);
// clang-format on

struct EditorFlags
{
    // The rows in the constructor fill these by position. All six are bool, so the compiler does
    // not notice a changed order: keep it in step with the rows and their column heading.
    bool multiLine, returnKeyStartsNewLine, readOnly, scrollbarsShown, caretVisible, popupMenuEnabled;
};

juce::Font labelFont (float height)
{
    return juce::Font (height, juce::Font::plain).withTypefaceStyle ("Regular");
}
} // namespace

MainContentComponent::MainContentComponent()
{
    // The helpers return ownership to the caller. Adding a child passes only a reference, so the
    // member that receives the pointer is what keeps the control alive.
    auto makeButton = [this] (const juce::String& text, juce::Rectangle<int> bounds) {
        auto button = std::make_unique<juce::TextButton> ("new button");
        addAndMakeVisible (*button);
        button->setButtonText (text);
        button->addListener (this);
        button->setColour (juce::TextButton::buttonColourId, buttonColour);
        button->setColour (juce::TextButton::buttonOnColourId, buttonOnColour);
        button->setBounds (bounds);
        return button;
    };

    // The last parameter lets a caller supply a derived editor and still get the common set-up;
    // without it each call makes a plain one.
    auto makeEditor = [this] (EditorFlags editorFlags, const juce::String& text, juce::Rectangle<int> bounds, bool whiteText,
                              std::unique_ptr<juce::TextEditor> editor = std::make_unique<juce::TextEditor> ("new text editor")) {
        addAndMakeVisible (*editor);
        editor->setMultiLine (editorFlags.multiLine);
        editor->setReturnKeyStartsNewLine (editorFlags.returnKeyStartsNewLine);
        editor->setReadOnly (editorFlags.readOnly);
        editor->setScrollbarsShown (editorFlags.scrollbarsShown);
        editor->setCaretVisible (editorFlags.caretVisible);
        editor->setPopupMenuEnabled (editorFlags.popupMenuEnabled);

        // Must come before setText: a text editor's text colour applies to text added afterwards,
        // not to text it already holds.
        if (whiteText)
            editor->setColour (juce::TextEditor::textColourId, juce::Colours::white);

        editor->setColour (juce::TextEditor::backgroundColourId, fieldBackground);
        editor->setText (text, true);
        editor->setBounds (bounds);
        return editor;
    };

    auto makeBox = [this] (juce::Rectangle<int> bounds) {
        auto box = std::make_unique<juce::ComboBox> ("new combo box");
        addAndMakeVisible (*box);
        box->setEditableText (false);
        box->setJustificationType (juce::Justification::centredLeft);
        // A search that finds no candidate selects an index past the last entry, which leaves the
        // box without a selection: it then shows blank, not a port that was never opened.
        box->setTextWhenNothingSelected ({});
        box->setTextWhenNoChoicesAvailable (TRANS ("(no choices)"));
        box->addListener (this);
        box->setBounds (bounds);
        return box;
    };

    auto makeLabel = [this] (const juce::String& text, float fontHeight, juce::Justification justification,
                             juce::Rectangle<int> bounds) {
        auto label = std::make_unique<juce::Label> ("new label", text);
        addAndMakeVisible (*label);
        label->setFont (labelFont (fontHeight));
        label->setJustificationType (justification);
        label->setEditable (false, false, false);
        label->setBounds (bounds);
        return label;
    };

    //                                    multi  return readOnly scroll caret  menu
    // clang-format off
    const EditorFlags pathFlags         { false, false, true,    false, false, true };
    const EditorFlags targetFlags       { false, false, true,    true,  false, true };
    const EditorFlags addressFlags      { false, false, false,   false, true,  true };
    const EditorFlags statusFlags       { false, false, true,    true,  false, true };
    const EditorFlags sizeFlags         { false, false, true,    false, false, true };
    // The only multi-line row, since a file's description keeps its own line breaks.
    const EditorFlags infoFlags         { true,  false, true,    true,  false, false };
    // clang-format on

    progressBar = std::make_unique<QuietProgressBar> (progress);
    addAndMakeVisible (*progressBar);
    progressBar->setBounds (168, 208, 400, 24);

    // clang-format off
    fileButton         = makeButton (TRANS ("file ..."), { 16, 264, 136, 24 });
    startUpdateButton  = makeButton (TRANS ("Start Update"), { 170, 136, 150, 24 });
    filePathEditor     = makeEditor (pathFlags, {}, { 168, 264, 286, 24 }, true);
    midiOutBox         = makeBox ({ 170, 16, 398, 24 });
    midiInBox          = makeBox ({ 170, 48, 398, 24 });
    midiOutLabel       = makeLabel (TRANS ("MIDI Device Out"), 15.0f, juce::Justification::centredRight, { 16, 16, 144, 24 });
    midiInLabel        = makeLabel (TRANS ("MIDI Device In"), 15.0f, juce::Justification::centredRight, { 16, 48, 144, 24 });
    refreshButton      = makeButton (TRANS ("refresh"), { 16, 136, 136, 24 });
    targetDeviceLabel  = makeLabel (TRANS ("Target Device"), 15.0f, juce::Justification::centredLeft, { 64, 88, 88, 24 });
    targetDeviceEditor = makeEditor (targetFlags, {}, { 170, 88, 192, 24 }, false);
    addressLabel       = makeLabel (TRANS ("Address\n"), 15.0f, juce::Justification::centredLeft, { 376, 88, 72, 24 });
    addressEditor      = makeEditor (addressFlags, TRANS (StartAddress::defaultText), { 456, 88, 111, 24 }, false);
    // The callback holds this and calls latestRecord() when the editor invokes it, so the record
    // is not fixed at construction.
    statusEditor       = makeEditor (statusFlags, {}, { 170, 176, 400, 24 }, false, std::make_unique<StatusLineEditor> ([this] { return latestRecord(); }));
    fileSizeEditor     = makeEditor (sizeFlags, {}, { 456, 264, 110, 24 }, false);
    statusLabel        = makeLabel (TRANS ("Update Status"), 20.0f, juce::Justification::centredRight, { 16, 176, 144, 48 });
    fileInfoEditor     = makeEditor (infoFlags, {}, { 16, 304, 576, 88 }, false);
    // clang-format on

    // What the field shows is what Start reads: it takes only hexadecimal
    // digits and the x of a prefix, so no typed letter is silently skipped,
    // and no more significant digits than an address has, so no typed digit
    // is dropped either.
    addressEditor->setInputFilter (new AddressInputFilter(), true);

    // Both calls need every control to exist: the first dereferences each pointer, and the second
    // fills the boxes and fields.
    nameControls();
    runStartupSearch();

    // The watch: the presence of a found device, or a device plugged in while none is.
    juce::MultiTimer::startTimer (deviceWatchTimerId, deviceWatchPeriodMs);

    // The engine's clock runs only while an update does (setUpdating): an
    // idle window needs no tick ten times a second.
    juce::Timer::stopTimer();

    progress = 0.0;
    progressBar->setColour (juce::ProgressBar::backgroundColourId, fieldBackground);
    progressBar->setColour (juce::ProgressBar::foregroundColourId, progressForeground);
    midiInBox->setColour (juce::ComboBox::backgroundColourId, fieldBackground);
    midiOutBox->setColour (juce::ComboBox::backgroundColourId, fieldBackground);
    // A font set here applies to text added later, so it is set while the field is still empty.
    fileInfoEditor->setFont (labelFont (20.0f));

    // Leaves 8 pixels beyond the description field, which ends at 16 + 576 = 592 across and 304 +
    // 88 = 392 down.
    setSize (600, 400);
}

// Call only once all the controls are made: a null entry would be dereferenced. A new control has
// no ID until it gets a row here.
void MainContentComponent::nameControls()
{
    // Tools and end-to-end tests find the controls by these IDs, never by position.
    const std::pair<juce::Component*, const char*> ids[] = {
        // clang-format off
        { progressBar.get(),        "progress-bar" },
        { fileButton.get(),         "file-button" },
        { startUpdateButton.get(),  "start-update" },
        { filePathEditor.get(),     "file-path" },
        { midiOutBox.get(),         "midi-out" },
        { midiInBox.get(),          "midi-in" },
        { midiOutLabel.get(),       "midi-out-label" },
        { midiInLabel.get(),        "midi-in-label" },
        { refreshButton.get(),      "refresh" },
        { targetDeviceLabel.get(),  "target-device-label" },
        { targetDeviceEditor.get(), "target-device" },
        { addressLabel.get(),       "address-label" },
        { addressEditor.get(),      "address" },
        { statusEditor.get(),       "status" },
        { fileSizeEditor.get(),     "file-size" },
        { statusLabel.get(),        "status-label" },
        { fileInfoEditor.get(),     "file-info" },
        // clang-format on
    };

    for (auto& [control, id] : ids)
        control->setComponentID (id);
}

// Asks through a full discovery first, then once more after a pause. The second ask goes straight
// to detectTargetDevice, without refilling the boxes, and is made whatever the first one gave.
void MainContentComponent::runStartupSearch()
{
    // Set before the search, which itself writes this text only when no input is listed.
    targetDeviceEditor->setText (noTargetDeviceText(), true);
    refreshMidiDevices();

    // Gives a device that was just enumerated time to settle before asking again.
    juce::WaitableEvent pause;
    // Nothing signals this event, so the wait lasts the full time, and the thread handles no
    // window messages meanwhile.
    pause.wait (startupPauseMs);

    // When the second ask fails too, a problem shown by the discovery stays on the status line.
    if (detectTargetDevice (handshakeTimeoutMs) == 0)
        clearPortProblem();
}

void MainContentComponent::paint (juce::Graphics& g)
{
    // The controls are children and paint themselves on top, so only the background is drawn here.
    g.fillAll (panelBackground);
}

void MainContentComponent::resized()
{
    // The layout is fixed: every control keeps the bounds the constructor gave it.
}
