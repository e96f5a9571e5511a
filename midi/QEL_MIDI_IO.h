#pragma once

#include "midi/MidiPorts.h"

/** The MIDI port pair: at most one open input and one open output, each chosen
    by its position in a device list of MidiPorts, and opened by the identifier
    at that position: a port plugged in or out after the list was made never
    puts another port at the position chosen. It is also the callback of the
    open input; MIDI_DFU overrides handleIncomingMidiMessage to read the
    device's replies. The panel decides what is opened and when.
*/
class QEL_MIDI_IO : public juce::AsyncUpdater,
                    public juce::MidiInputCallback
{
public:
    QEL_MIDI_IO();
    ~QEL_MIDI_IO() override;

    /** Releases the current output, then opens the output at this position of
        the current output list. With an empty list or a negative index nothing
        is opened and outputIndex keeps its value.
    */
    void openOutputDevice (int index);

    /** The same, for the port at this position of a list the caller chose from
        (the lists a device box shows, a command's choice): opened by its
        identifier, or not at all when it is no longer listed.
    */
    void openOutputDevice (const juce::Array<juce::MidiDeviceInfo>& list, int index);

    /** Opens and starts the input at this position of the current input list,
        then releases the previous input. Any index outside the list leaves no
        input open. inputIndex always takes the index.
    */
    void openInputDevice (int index);

    /** The same, for the port at this position of a list the caller chose from. */
    void openInputDevice (const juce::Array<juce::MidiDeviceInfo>& list, int index);

    /** Stops and releases the input, then releases the output. The indices stay. */
    void closeDevices();

    /** Why the last open request for a listed port got no port: which port
        could not be opened and what the user can do (MidiPorts::cannotOpenText),
        a line for each; empty when both opened or nothing was asked for.
    */
    juce::String portOpenProblem() const;

    /** The same, a message for each port. */
    juce::StringArray portOpenProblems() const;

    void handleAsyncUpdate() override {}
    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override {}

    // Declared input first, so destruction releases the output, then the input.
    std::unique_ptr<MidiInputPort> midiInput;
    std::unique_ptr<MidiOutputPort> midiOutput;
    int inputIndex = 0;
    int outputIndex = 0;

private:
    juce::String inputProblem, outputProblem; // set by the open requests, on the thread that makes them

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QEL_MIDI_IO)
};
