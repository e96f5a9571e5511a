#pragma once

#include "midi/MidiPorts.h"

/** The MIDI port pair: at most one open input and one open output, each chosen
    by its position in the current device list of MidiPorts. It is also the
    callback of the open input; MIDI_DFU overrides handleIncomingMidiMessage to
    read the device's replies. The panel decides what is opened and when.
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

    /** Opens and starts the input at this position of the current input list,
        then releases the previous input. Any index outside the list leaves no
        input open. inputIndex always takes the index.
    */
    void openInputDevice (int index);

    /** Stops and releases the input, then releases the output. The indices stay. */
    void closeDevices();

    /** Why the last open request for a listed port got no port: which port
        could not be opened and what the user can do (MidiPorts::cannotOpenText),
        a line for each; empty when both opened or nothing was asked for.
    */
    juce::String portOpenProblem() const;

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
