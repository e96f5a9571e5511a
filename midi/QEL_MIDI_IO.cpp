/*
 * Holds one open MIDI input, delivering to this object, and one open output, each chosen by its
 * index in a device list. An open that fails leaves a text saying why, which portOpenProblems
 * collects for the user. The index must belong to the list passed with it; the overloads without a
 * list make a new one.
 */
#include "midi/QEL_MIDI_IO.h"

QEL_MIDI_IO::QEL_MIDI_IO() = default;

QEL_MIDI_IO::~QEL_MIDI_IO() = default;

namespace
{
bool isListed (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (auto& d : devices)
        if (d.identifier == identifier)
            return true;

    return false;
}

// Why a listed port did not open: gone since the list was made, or held.
juce::String problemOpening (bool isInput, const juce::MidiDeviceInfo& device)
{
    // Lists the ports anew, since the caller's array may be older than the unplugging.
    if (! isListed (isInput ? MidiPorts::getInputDevices() : MidiPorts::getOutputDevices(), device.identifier))
        return MidiPorts::goneText (isInput, device.name);

    return MidiPorts::cannotOpenText (isInput, device.name);
}
} // namespace

void QEL_MIDI_IO::openOutputDevice (int index)
{
    openOutputDevice (MidiPorts::getOutputDevices(), index);
}

void QEL_MIDI_IO::openOutputDevice (const juce::Array<juce::MidiDeviceInfo>& devices, int index)
{
    // Closed first, so a negative index or an empty list simply leaves no output open.
    midiOutput.reset();

    if (devices.isEmpty() || index < 0)
        return;

    outputIndex = index;
    midiOutput = MidiPorts::openOutput (devices[index].identifier);
    // An index past the end opens nothing and leaves no text, as there is no device to name.
    // Success clears the earlier text.
    outputProblem = midiOutput == nullptr && index < devices.size() ? problemOpening (false, devices[index]) : juce::String();
}

void QEL_MIDI_IO::openInputDevice (int index)
{
    openInputDevice (MidiPorts::getInputDevices(), index);
}

void QEL_MIDI_IO::openInputDevice (const juce::Array<juce::MidiDeviceInfo>& devices, int index)
{
    // juce::Array::operator[] gives a default (empty) info for any index outside the list.
    auto newInput = MidiPorts::openInput (devices[index].identifier, this);

    // The previous input is released only after the new one has been opened.
    midiInput = std::move (newInput);

    // Started only now, when the previous input is already destroyed; a platform input's
    // destructor stops its deliveries first.
    if (midiInput != nullptr)
        midiInput->start();

    inputIndex = index;
    // Index -1, for no input, is not a failure and gets no text.
    inputProblem = midiInput == nullptr && index >= 0 && index < devices.size() ? problemOpening (true, devices[index]) : juce::String();
}

juce::String QEL_MIDI_IO::portOpenProblem() const
{
    return portOpenProblems().joinIntoString ("\n");
}

juce::StringArray QEL_MIDI_IO::portOpenProblems() const
{
    juce::StringArray problems;

    // Input before output; an empty text means no problem and is left out.
    for (auto* p : { &inputProblem, &outputProblem })
        if (p->isNotEmpty())
            problems.add (*p);

    return problems;
}

void QEL_MIDI_IO::closeDevices()
{
    if (midiInput != nullptr)
    {
        // Once stop() returns no callback is running, so the port can be released.
        midiInput->stop();
        midiInput.reset();
    }

    midiOutput.reset();
    inputProblem = outputProblem = {};
}
