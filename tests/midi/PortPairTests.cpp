/*
 * Checks how a QEL_MIDI_IO opens, replaces and closes its input and output by list position, and
 * what each call leaves in inputIndex and outputIndex. The fixture registers three virtual ports
 * in each direction and addresses them relative to where "pair-0" landed, so the tests also work
 * on machines with MIDI ports of their own. An incoming message goes from a source's post() to the
 * counter in CountingPair on another thread, which is why the tests poll or sleep before they
 * look.
 */
#include "midi/QEL_MIDI_IO.h"
#include "midi/VirtualMidiPorts.h"
#include "support/Ports.h"

#include <gtest/gtest.h>

#include <atomic>

namespace
{
/** A port pair that counts what its input delivers. */
struct CountingPair : public QEL_MIDI_IO
{
    // Closed here rather than left to the base class: a message that arrived after this part of
    // the object was gone would count into a destroyed member.
    ~CountingPair() override { closeDevices(); }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage&) override { ++received; }
    // Atomic because the delivering thread counts while the test's thread reads.
    std::atomic<int> received { 0 };
};

/** Three virtual inputs and three virtual outputs, after whatever the platform lists. */
class PortPair : public testing::Test
{
protected:
    PortPair()
    {
        for (int i = 0; i < 3; ++i)
        {
            const auto id = juce::String ("pair-") + juce::String (i);
            sources.push_back (std::make_unique<VirtualMidiInputSource> (juce::MidiDeviceInfo (id, id)));
            sinks.push_back (std::make_unique<VirtualMidiOutputSink> (juce::MidiDeviceInfo (id, id), [] (const juce::MidiMessage&) {}));
        }

        // Looked up only after registration. With two platform inputs, for example, "pair-0" is at
        // 2, "pair-1" at 3 and "pair-2" at 4.
        firstInput = inputIndexOf ("pair-0");
        firstOutput = outputIndexOf ("pair-0");
    }

    // The pair is declared after the ports, so it is destroyed first and closes its devices while
    // they are still registered.
    std::vector<std::unique_ptr<VirtualMidiInputSource>> sources;
    std::vector<std::unique_ptr<VirtualMidiOutputSink>> sinks;
    int firstInput = 0, firstOutput = 0;
    CountingPair pair;
};
} // namespace

TEST_F (PortPair, StartsClosedWithIndicesZero)
{
    EXPECT_EQ (pair.midiInput, nullptr);
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.inputIndex, 0);
    EXPECT_EQ (pair.outputIndex, 0);
}

TEST_F (PortPair, OpensOutputByListPosition)
{
    pair.openOutputDevice (firstOutput + 1);
    ASSERT_NE (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.midiOutput->getIdentifier(), "pair-1");
    EXPECT_EQ (pair.outputIndex, firstOutput + 1);
}

TEST_F (PortPair, NegativeOutputIndexClosesAndKeepsTheIndex)
{
    pair.openOutputDevice (firstOutput + 2);
    // A negative index closes the output but leaves the last index in place; openInputDevice
    // records -1 instead.
    pair.openOutputDevice (-1);
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.outputIndex, firstOutput + 2);
}

TEST_F (PortPair, OutputIndexPastTheEndClosesAndIsRecorded)
{
    pair.openOutputDevice (firstOutput);
    // One past "pair-2", the last port listed. Unlike a negative index, this one is stored.
    pair.openOutputDevice (firstOutput + 3);
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.outputIndex, firstOutput + 3);
}

TEST (PortPairWithNoDevices, OutputIndexZeroClosesAndKeepsTheIndex)
{
    // Needs a list that is really empty, so it does without the fixture, whose sinks would fill
    // it.
    if (! MidiPorts::getOutputDevices().isEmpty())
        GTEST_SKIP() << "this machine lists MIDI outputs";

    QEL_MIDI_IO pair;
    // Neither the initial 0 nor the argument below, so an index that was overwritten shows.
    pair.outputIndex = 5;
    pair.openOutputDevice (0);
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.outputIndex, 5);
}

TEST_F (PortPair, InputIndexOutsideTheListReleasesAndIsRecorded)
{
    for (int index : { -1, firstInput + 3 })
    {
        // Opened afresh in each round; otherwise the null check below could pass without anything
        // having been released.
        pair.openInputDevice (firstInput);
        ASSERT_NE (pair.midiInput, nullptr);

        pair.openInputDevice (index);
        EXPECT_EQ (pair.midiInput, nullptr);
        EXPECT_EQ (pair.inputIndex, index);
    }
}

TEST_F (PortPair, OpenedInputIsStartedAndDelivers)
{
    pair.openInputDevice (firstInput + 1);
    ASSERT_NE (pair.midiInput, nullptr);
    EXPECT_EQ (pair.midiInput->getIdentifier(), "pair-1");

    sources[1]->post (juce::MidiMessage::midiClock());

    // Waits up to about a second (500 times 2 ms) and leaves as soon as the message is in.
    for (int i = 0; i < 500 && pair.received == 0; ++i)
        juce::Thread::sleep (2);

    EXPECT_EQ (pair.received.load(), 1);
}

TEST_F (PortPair, ReopeningTheSameInputReplacesTheOldOne)
{
    pair.openInputDevice (firstInput);
    // Kept for its address alone: the input behind it may be gone after the next open, so it must
    // not be dereferenced.
    const auto* first = pair.midiInput.get();
    pair.openInputDevice (firstInput);
    ASSERT_NE (pair.midiInput, nullptr);
    EXPECT_NE (pair.midiInput.get(), first);

    // Only the new input is listening: one message arrives once.
    sources[0]->post (juce::MidiMessage::midiClock());

    for (int i = 0; i < 500 && pair.received == 0; ++i)
        juce::Thread::sleep (2);

    // The loop above ends at the first message; this pause gives a second one, from an old input
    // still listening, time to show up.
    juce::Thread::sleep (20);
    EXPECT_EQ (pair.received.load(), 1);
}

TEST_F (PortPair, CloseKeepsTheIndices)
{
    pair.closeDevices(); // nothing open: nothing happens
    EXPECT_EQ (pair.midiInput, nullptr);

    pair.openInputDevice (firstInput + 2);
    pair.openOutputDevice (firstOutput + 1);
    pair.closeDevices();

    EXPECT_EQ (pair.midiInput, nullptr);
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.inputIndex, firstInput + 2);
    EXPECT_EQ (pair.outputIndex, firstOutput + 1);

    sources[2]->post (juce::MidiMessage::midiClock());
    juce::Thread::sleep (20);
    EXPECT_EQ (pair.received.load(), 0);
}

// A port chosen from a list opens by what was chosen: when the list changed
// since (a port unplugged, another one now at its position), nothing else is
// opened in its place, and the problem says the port is gone.
TEST_F (PortPair, OpensWhatWasChosenNeverWhatIsNowAtItsPosition)
{
    // Lists taken while all three ports exist, like those a user chose from.
    const auto inputs = MidiPorts::getInputDevices();
    const auto outputs = MidiPorts::getOutputDevices();
    // Now "pair-1" is at firstInput and "pair-2" at firstInput + 1.
    sources[0].reset();
    sinks[0].reset();

    pair.openInputDevice (inputs, firstInput);
    pair.openOutputDevice (outputs, firstOutput);
    EXPECT_EQ (pair.midiInput, nullptr) << "pair-1 is at that position now";
    EXPECT_EQ (pair.midiOutput, nullptr);
    EXPECT_EQ (pair.portOpenProblems(), juce::StringArray ({ "MIDI input \"pair-0\" is no longer listed: it was unplugged. Press \"refresh\" or run again to list the ports anew.",
                                                             "MIDI output \"pair-0\" is no longer listed: it was unplugged. Press \"refresh\" or run again to list the ports anew." }));

    // Position firstInput + 2 means "pair-2" in the old list, though the current list has it one
    // place earlier.
    pair.openInputDevice (inputs, firstInput + 2);
    ASSERT_NE (pair.midiInput, nullptr);
    EXPECT_EQ (pair.midiInput->getIdentifier(), "pair-2");
    EXPECT_EQ (pair.inputIndex, firstInput + 2) << "the position in the list it was chosen from";
}
