#include "panel/MainContentComponent.h"
#include "rules/TargetPatterns.h"

namespace
{
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (auto& device : devices)
        names.add (device.name);

    return names;
}

bool isListed (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (auto& device : devices)
        if (device.identifier == identifier)
            return true;

    return false;
}
} // namespace

void MainContentComponent::refreshMidiDevices()
{
    closeDevices();
    midiInBox->clear();
    midiOutBox->clear();

    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();

    // The first candidate in list order wins; none leaves the index at the list's end.
    selectedInputIndex = TargetPatterns::firstCandidate (inputs);
    selectedOutputIndex = TargetPatterns::firstCandidate (outputs);

    midiInBox->addItemList (namesOf (inputs), 1);
    midiOutBox->addItemList (namesOf (outputs), 1);

    // An index equal to the number of items selects nothing.
    midiInBox->setSelectedItemIndex (selectedInputIndex);
    midiOutBox->setSelectedItemIndex (selectedOutputIndex);

    if (selectedInputIndex < inputs.size())
        openInputDevice (selectedInputIndex);

    if (selectedOutputIndex < outputs.size())
        openOutputDevice (selectedOutputIndex);

    const bool anyInput = ! MidiPorts::getInputDevices().isEmpty();
    const bool found = anyInput && detectTargetDevice (handshakeTimeoutMs) == 0;

    if (! anyInput)
        targetDeviceEditor->setText (noTargetDeviceText(), true);

    // A port another program holds, or the platform's MIDI service missing or
    // refused (which leaves the lists empty): the status line says why, and
    // what usually fixes it.
    if (! found)
        showPortProblem (portOpenProblem().isNotEmpty() ? portOpenProblem() : MidiPorts::platformServiceProblem());
    else if (shownPortProblem.isNotEmpty() && statusEditor->getText() == shownPortProblem)
        statusEditor->clear(); // the problem it showed is gone
}

void MainContentComponent::showPortProblem (const juce::String& problem)
{
    if (problem.isEmpty())
        return;

    shownPortProblem = problem;
    statusEditor->setText (problem, true);
    statusEditor->moveCaretToTop (false); // the line is long: its start says what is wrong
}

void MainContentComponent::comboBoxChanged (juce::ComboBox* box)
{
    // A box's notification is asynchronous: one queued before Start arrives
    // while the update runs. It must not reopen the ports under the worker, so
    // the box goes back to the port that stays open.
    if (updateRunning)
    {
        if (box == midiOutBox.get() || box == midiInBox.get())
            box->setSelectedItemIndex (box == midiOutBox.get() ? outputIndex : inputIndex, juce::dontSendNotification);

        return;
    }

    // Compared with the pair's last open request, so the notifications that
    // follow a discovery do nothing when discovery opened the selected entries.
    if (box == midiOutBox.get())
    {
        if (box->getSelectedItemIndex() == outputIndex)
            return;

        progress = 0.0;
        selectedOutputIndex = box->getSelectedItemIndex();
    }
    else if (box == midiInBox.get())
    {
        if (box->getSelectedItemIndex() == inputIndex)
            return;

        progress = 0.0;
        selectedInputIndex = box->getSelectedItemIndex();
    }
    else
    {
        return;
    }

    openOutputDevice (selectedOutputIndex);
    openInputDevice (selectedInputIndex);

    if (detectTargetDevice (handshakeTimeoutMs) != 0)
        showPortProblem (portOpenProblem());
}

void MainContentComponent::timerCallback (int timerID)
{
    // While an update runs its worker sends through the ports: they are not
    // released under it. The check resumes once the update has ended.
    if (timerID != deviceWatchTimerId || ! deviceWatchArmed || updateRunning)
        return;

    const bool inputPresent = midiInput != nullptr && isListed (MidiPorts::getInputDevices(), midiInput->getIdentifier());
    const bool outputPresent = midiOutput != nullptr && isListed (MidiPorts::getOutputDevices(), midiOutput->getIdentifier());

    if (inputPresent && outputPresent)
        return;

    deviceWatchArmed = false;
    closeDevices();
    resetDeviceBoxes();
}

void MainContentComponent::resetDeviceBoxes()
{
    midiInBox->clear();
    midiOutBox->clear();
    midiInBox->addItemList (namesOf (MidiPorts::getInputDevices()), 1);
    midiOutBox->addItemList (namesOf (MidiPorts::getOutputDevices()), 1);
    midiInBox->setSelectedItemIndex (0);
    midiOutBox->setSelectedItemIndex (0);
}
