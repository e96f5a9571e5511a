#include "midi/QEL_MIDI_IO.h"

QEL_MIDI_IO::QEL_MIDI_IO() = default;

QEL_MIDI_IO::~QEL_MIDI_IO() = default;

void QEL_MIDI_IO::openOutputDevice (int index)
{
    midiOutput.reset();

    const auto devices = MidiPorts::getOutputDevices();

    if (devices.isEmpty() || index < 0)
        return;

    outputIndex = index;
    midiOutput = MidiPorts::openOutput (devices[index].identifier);
    outputProblem = midiOutput == nullptr && index < devices.size() ? MidiPorts::cannotOpenText (false, devices[index].name) : juce::String();
}

void QEL_MIDI_IO::openInputDevice (int index)
{
    const auto devices = MidiPorts::getInputDevices();

    // juce::Array::operator[] gives a default (empty) info for any index outside the list.
    auto newInput = MidiPorts::openInput (devices[index].identifier, this);

    // The previous input is released only after the new one has been opened.
    midiInput = std::move (newInput);

    if (midiInput != nullptr)
        midiInput->start();

    inputIndex = index;
    inputProblem = midiInput == nullptr && index >= 0 && index < devices.size() ? MidiPorts::cannotOpenText (true, devices[index].name) : juce::String();
}

juce::String QEL_MIDI_IO::portOpenProblem() const
{
    return (inputProblem + "\n" + outputProblem).trim();
}

void QEL_MIDI_IO::closeDevices()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }

    midiOutput.reset();
    inputProblem = outputProblem = {};
}
