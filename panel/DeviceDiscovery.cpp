#include "panel/MainContentComponent.h"
#include "rules/Clock.h"
#include "rules/PrintableText.h"
#include "rules/TargetPatterns.h"

#include <algorithm>
#include <vector>

namespace
{
// A port's name comes from the device: shown without its control characters.
juce::StringArray namesOf (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray names;

    for (auto& device : devices)
        names.add (PrintableText::of (device.name));

    return names;
}

bool isListed (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (auto& device : devices)
        if (device.identifier == identifier)
            return true;

    return false;
}

// One line for the status line: a port's name may hold anything, and the
// two ports' problems are two lines.
juce::String problemLine (const juce::String& problem)
{
    return PrintableText::of (problem.replace ("\n", "  "));
}

/** The identifiers of the target candidates in `now` that `before` did not list. */
juce::StringArray newCandidates (const juce::Array<juce::MidiDeviceInfo>& before, const juce::Array<juce::MidiDeviceInfo>& now)
{
    juce::StringArray identifiers;

    for (auto index : TargetPatterns::candidates (MidiPorts::recognitionTexts (now)))
        if (! before.contains (now[index]))
            identifiers.add (now[index].identifier);

    return identifiers;
}

/** The devices among `candidates` (identifiers in these lists), each as the
    identifiers of its ports, in list order. An input goes with an output of
    the same name (a device's ports carry its name; ALSA gives both one
    identifier), else with the next output left that has none: ports that
    appear together belong together. Two units of one product are two devices.
*/
std::vector<juce::StringArray> devicesAmong (const juce::StringArray& candidates, const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::Array<juce::MidiDeviceInfo>& outputs)
{
    const auto named = [] (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier) {
        for (auto& device : devices)
            if (device.identifier == identifier)
                return device.name;

        return juce::String();
    };

    juce::StringArray newInputs, newOutputs;

    for (auto& candidate : candidates)
    {
        if (isListed (inputs, candidate))
            newInputs.addIfNotAlreadyThere (candidate);

        if (isListed (outputs, candidate))
            newOutputs.addIfNotAlreadyThere (candidate);
    }

    std::vector<juce::StringArray> devices;
    juce::StringArray unpairedInputs;

    for (auto& input : newInputs)
    {
        const auto match = std::find_if (newOutputs.begin(), newOutputs.end(), [&] (const juce::String& output) {
            return output == input || named (outputs, output) == named (inputs, input);
        });

        if (match == newOutputs.end())
        {
            unpairedInputs.add (input);
            continue;
        }

        devices.push_back ({ input, *match });
        newOutputs.remove (static_cast<int> (match - newOutputs.begin()));
    }

    for (int i = 0; i < unpairedInputs.size() || i < newOutputs.size(); ++i)
    {
        juce::StringArray ports;

        for (auto* side : { &unpairedInputs, &newOutputs })
            if (i < side->size())
                ports.add ((*side)[i]);

        devices.push_back (ports);
    }

    return devices;
}

/** The first candidate among `preferred`, else the first candidate; the list's size when none. */
int candidateToOpen (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::StringArray& preferred)
{
    const auto candidates = TargetPatterns::candidates (MidiPorts::recognitionTexts (devices));

    for (auto index : candidates)
        if (preferred.contains (devices[index].identifier))
            return index;

    return candidates.isEmpty() ? devices.size() : candidates.getFirst();
}
} // namespace

void MainContentComponent::refreshMidiDevices()
{
    discover ({}, true);
}

void MainContentComponent::discover (const juce::StringArray& newPorts, bool sayKnownProblems)
{
    closeDevices();
    midiInBox->clear();
    midiOutBox->clear();

    // The kernel's list as it was before this listing: the watch lists again
    // only once it has changed.
    listedSignature = MidiPorts::listChangeSignature();
    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();
    seenInputs = boxInputs = inputs;
    seenOutputs = boxOutputs = outputs;
    handChosenInput = handChosenOutput = {};

    // The first candidate in list order wins (a port just plugged in before
    // the others); none leaves the index at the list's end.
    selectedInputIndex = candidateToOpen (inputs, newPorts);
    selectedOutputIndex = candidateToOpen (outputs, newPorts);
    panelChosenInput = selectedInputIndex;
    panelChosenOutput = selectedOutputIndex;

    // Nothing is open until a port is: choosing any entry by hand opens it.
    inputIndex = outputIndex = -1;

    midiInBox->addItemList (namesOf (inputs), 1);
    midiOutBox->addItemList (namesOf (outputs), 1);

    // An index equal to the number of items selects nothing.
    midiInBox->setSelectedItemIndex (selectedInputIndex);
    midiOutBox->setSelectedItemIndex (selectedOutputIndex);

    if (selectedInputIndex < inputs.size())
        openInputDevice (inputs, selectedInputIndex);

    if (selectedOutputIndex < outputs.size())
        openOutputDevice (outputs, selectedOutputIndex);

    const bool anyInput = ! MidiPorts::getInputDevices().isEmpty();
    const bool found = anyInput && detectTargetDevice (handshakeTimeoutMs) == 0;

    if (! anyInput)
        targetDeviceEditor->setText (noTargetDeviceText(), true);

    // A port another program holds, or the platform's MIDI service missing or
    // refused (which leaves the lists empty): the status line says why, and
    // what usually fixes it. The watch's own searches say only what has not
    // been said.
    if (! found)
    {
        const auto problem = portOpenProblem().isNotEmpty() ? portOpenProblem() : MidiPorts::platformServiceProblem();

        if (problem.isEmpty())
            clearPortProblem(); // the one shown before has gone (the MIDI service is back)
        else if (sayKnownProblems || problem != shownPortProblem)
            showPortProblem (problem);
    }
    else
    {
        clearPortProblem();
    }
}

void MainContentComponent::clearPortProblem()
{
    // The problem the status line showed is gone once a device answers; any
    // other line stays. Emptied through setText, not clear(): clear() leaves
    // the editor's text value as it was, and that value's change notification,
    // still queued from the line being shown, would bring the line back.
    if (shownPortProblem.isNotEmpty() && statusEditor->getText() == problemLine (shownPortProblem))
        statusEditor->setText ({}, true);

    shownPortProblem.clear(); // said again when it comes back
}

void MainContentComponent::showPortProblem (const juce::String& problem)
{
    if (problem.isEmpty())
        return;

    // One line: a port's name may hold anything, the two ports' problems are two.
    shownPortProblem = problem;
    statusEditor->setText (problemLine (problem), true);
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
    // A choice the panel did not make itself is the user's: the window's
    // watch leaves it alone while its port is listed.
    if (box == midiOutBox.get())
    {
        if (box->getSelectedItemIndex() == outputIndex)
            return;

        progress = 0.0;
        progressBar->refresh();
        selectedOutputIndex = box->getSelectedItemIndex();
        handChosenOutput = selectedOutputIndex != panelChosenOutput ? boxOutputs[selectedOutputIndex].identifier : juce::String();
    }
    else if (box == midiInBox.get())
    {
        if (box->getSelectedItemIndex() == inputIndex)
            return;

        progress = 0.0;
        progressBar->refresh();
        selectedInputIndex = box->getSelectedItemIndex();
        handChosenInput = selectedInputIndex != panelChosenInput ? boxInputs[selectedInputIndex].identifier : juce::String();
    }
    else
    {
        return;
    }

    // The entries chosen open the ports they show; one unplugged since the
    // boxes were filled says so (the status line) instead.
    openOutputDevice (boxOutputs, selectedOutputIndex);
    openInputDevice (boxInputs, selectedInputIndex);

    if (detectTargetDevice (handshakeTimeoutMs) != 0)
        showPortProblem (portOpenProblem());
}

void MainContentComponent::timerCallback (int timerID)
{
    // While an update runs its worker sends through the ports: they are not
    // released under it, nor searched again. The watch resumes once the
    // update has ended.
    if (timerID != deviceWatchTimerId)
        return;

    ++watchTicks;

    if (updateRunning)
        return;

    // A found device needs nothing more of the platform: its problems matter
    // only while none is found.
    if (deviceWatchArmed)
        checkDevicePresence();
    else
        lookForNewTarget();

    if (! deviceWatchArmed)
        showNewPlatformProblem();
}

void MainContentComponent::checkDevicePresence()
{
    const bool inputPresent = midiInput != nullptr && isListed (MidiPorts::getInputDevices(), midiInput->getIdentifier());
    const bool outputPresent = midiOutput != nullptr && isListed (MidiPorts::getOutputDevices(), midiOutput->getIdentifier());

    if (inputPresent && outputPresent)
        return;

    deviceWatchArmed = false;
    closeDevices();
    resetDeviceBoxes();
}

void MainContentComponent::lookForNewTarget()
{
    // Listing the ports while none is open makes a sequencer client come and
    // go, which every other client on the desktop is told of: they are
    // listed only when the kernel's list of ports has changed.
    const auto now = Clock::nowMs();
    auto signature = MidiPorts::listChangeSignature();

    if (signature.has_value() && signature == listedSignature && ! candidateRetries.due (now))
        return;

    listedSignature = std::move (signature);
    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();
    const bool listsChanged = ! (inputs == seenInputs && outputs == seenOutputs);

    if (! listsChanged && ! candidateRetries.due (now))
        return;

    // A port the user chose by hand stays while it is listed, and the
    // candidates waiting for an answer are left alone; the lists are compared
    // again once it has gone.
    if ((handChosenInput.isNotEmpty() && isListed (inputs, handChosenInput)) || (handChosenOutput.isNotEmpty() && isListed (outputs, handChosenOutput)))
    {
        candidateRetries.stop();
        return;
    }

    if (listsChanged)
    {
        // Asked at once when it appears; one that was listed before and did
        // not answer is asked again only as the retries say, not on every tick.
        auto plugged = newCandidates (seenInputs, inputs);
        plugged.addArray (newCandidates (seenOutputs, outputs));
        seenInputs = inputs;
        seenOutputs = outputs;

        if (plugged.isEmpty())
            return;

        askEach (plugged, inputs, outputs);
        candidateRetries.begin (plugged, now);
    }
    else
    {
        // A device still starting up when it enumerated answers only later.
        juce::StringArray stillListed;

        for (auto& identifier : candidateRetries.waiting())
            if (isListed (inputs, identifier) || isListed (outputs, identifier))
                stillListed.add (identifier);

        if (stillListed.isEmpty())
        {
            candidateRetries.stop();
            return;
        }

        askEach (stillListed, inputs, outputs);
        candidateRetries.silentAgain (now);
    }

    if (deviceWatchArmed)
        candidateRetries.stop();
}

void MainContentComponent::askEach (const juce::StringArray& candidates, const juce::Array<juce::MidiDeviceInfo>& inputs, const juce::Array<juce::MidiDeviceInfo>& outputs)
{
    // One device at a time, until one answers: a candidate that never answers
    // must not keep the one beside it from being asked.
    const auto devices = devicesAmong (candidates, inputs, outputs);

    // What this tick listed: a port that appears while the devices are
    // asked (each ask lists the ports anew) is new to the next tick.
    const auto signature = listedSignature;

    // Last to first: when none answers, the first is the one left open, as
    // one discovery of them all would leave it.
    for (auto device = devices.rbegin(); device != devices.rend(); ++device)
    {
        discover (*device, false);

        if (deviceWatchArmed)
            return;
    }

    seenInputs = inputs;
    seenOutputs = outputs;
    listedSignature = signature;
}

void MainContentComponent::showNewPlatformProblem()
{
    // The platform's MIDI library reports into this program (never to the
    // terminal): when it has said something new, the status line says once
    // what is missing, as at start-up.
    const auto reports = MidiPorts::platformDiagnosticCount();

    if (reports == platformReportsSeen)
        return;

    platformReportsSeen = reports;

    // Never over the line that says how an update ended, or any other news:
    // only over nothing, or over the port problem shown before.
    if (const auto shown = statusEditor->getText(); shown.isNotEmpty() && shown != problemLine (shownPortProblem))
        return;

    if (const auto problem = MidiPorts::platformServiceProblem(); problem.isNotEmpty() && problem != shownPortProblem)
        showPortProblem (problem);
}

void MainContentComponent::resetDeviceBoxes()
{
    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();

    // The device may be listed again already, under new identifiers (plugged
    // in again between two ticks, or while an update ran): every candidate
    // listed now is new to the watch, which asks at its next tick.
    seenInputs.clear();
    seenOutputs.clear();
    listedSignature.reset();
    boxInputs = inputs;
    boxOutputs = outputs;
    panelChosenInput = panelChosenOutput = 0;

    midiInBox->clear();
    midiOutBox->clear();
    midiInBox->addItemList (namesOf (inputs), 1);
    midiOutBox->addItemList (namesOf (outputs), 1);
    midiInBox->setSelectedItemIndex (0);
    midiOutBox->setSelectedItemIndex (0);
}
