/*
 * Checks the virtual MIDI ports: they are listed and can be opened by identifier for as long as
 * their VirtualMidiInputSource or VirtualMidiOutputSink lives. The two directions work
 * differently. A message posted to a source reaches a started input's callback on another thread,
 * so those tests collect under a lock and wait. A message sent to an output runs the sink's
 * receiver within the call, so its result can be read at once.
 */
#include "midi/VirtualMidiPorts.h"
#include "support/Ports.h"

#include <gtest/gtest.h>

#include <mutex>
#include <thread>

namespace
{
/** Records what an open input delivers and on which thread. */
struct Collector : public juce::MidiInputCallback
{
    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        // One lock over all four lists, so that the same index in each describes the same message.
        const std::lock_guard<std::mutex> sl (lock);
        sources.push_back (source);
        messages.push_back (message);
        threads.push_back (std::this_thread::get_id());
        onMessageThread.push_back (juce::MessageManager::getInstance()->isThisTheMessageThread());
    }

    size_t count() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return messages.size();
    }

    // True once at least n messages are in, false after the timeout. The lock is held only inside
    // count(), so deliveries go on between looks. More than n also passes; callers that need an
    // exact number check it afterwards.
    bool waitFor (size_t n, int timeoutMs = 5000) const
    {
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        while (count() < n)
        {
            if (juce::Time::getMillisecondCounter() > deadline)
                return false;

            juce::Thread::sleep (1);
        }

        return true;
    }

    // Mutable so that the const count() can lock it.
    mutable std::mutex lock;
    std::vector<juce::MidiInput*> sources;
    std::vector<juce::MidiMessage> messages;
    std::vector<std::thread::id> threads;
    std::vector<bool> onMessageThread;
};

// The identifier "a" gets the name "Port a", so a test can tell the two fields apart.
juce::MidiDeviceInfo info (const char* id) { return { juce::String ("Port ") + id, id }; }
} // namespace

TEST (VirtualPorts, ListedAfterPlatformPortsInRegistrationOrder)
{
    // Asked of JUCE directly, before any virtual port is made: these counts are the positions at
    // which the virtual ports should begin.
    const auto platformInputs = juce::MidiInput::getAvailableDevices().size();
    const auto platformOutputs = juce::MidiOutput::getAvailableDevices().size();

    VirtualMidiInputSource inA (info ("a")), inB (info ("b"));
    VirtualMidiOutputSink outC (info ("c"), [] (const juce::MidiMessage&) {});

    const auto inputs = MidiPorts::getInputDevices();
    ASSERT_EQ (inputs.size(), platformInputs + 2);
    EXPECT_EQ (inputs[platformInputs].identifier, "a");
    EXPECT_EQ (inputs[platformInputs].name, "Port a");
    EXPECT_EQ (inputs[platformInputs + 1].identifier, "b");

    const auto outputs = MidiPorts::getOutputDevices();
    ASSERT_EQ (outputs.size(), platformOutputs + 1);
    EXPECT_EQ (outputs[platformOutputs].identifier, "c");
}

TEST (VirtualPorts, InputDeliversInOrderOnItsOwnThread)
{
    VirtualMidiInputSource source (info ("in"));
    Collector collector;
    auto input = MidiPorts::openInput ("in", &collector);
    ASSERT_NE (input, nullptr);
    EXPECT_EQ (input->getIdentifier(), "in");

    // Were it delivered, the count below would be 51 and the controller values would be off by
    // one.
    source.post (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 1)); // not started yet: not delivered
    input->start();

    for (int i = 0; i < 50; ++i)
        source.post (juce::MidiMessage::controllerEvent (1, 7, i));

    ASSERT_TRUE (collector.waitFor (50));
    input->stop();

    // Needed to read the lists directly. The mutex is not recursive, so count() and waitFor() must
    // not be called from here on.
    const std::lock_guard<std::mutex> sl (collector.lock);
    ASSERT_EQ (collector.messages.size(), 50u);

    for (int i = 0; i < 50; ++i)
    {
        EXPECT_EQ (collector.messages[(size_t) i].getControllerValue(), i);
        // A virtual input has no juce::MidiInput to pass, so callbacks get null as their source
        // and must not dereference it.
        EXPECT_EQ (collector.sources[(size_t) i], nullptr);
        EXPECT_NE (collector.threads[(size_t) i], std::this_thread::get_id());
        EXPECT_FALSE (collector.onMessageThread[(size_t) i]);
    }
}

TEST (VirtualPorts, StoppedInputDeliversNothing)
{
    VirtualMidiInputSource source (info ("in"));
    Collector collector;
    auto input = MidiPorts::openInput ("in", &collector);
    input->start();
    input->stop();

    source.post (juce::MidiMessage::midiClock());
    // Nothing signals that a message was not delivered, so the test allows it 50 ms to appear.
    juce::Thread::sleep (50);
    EXPECT_EQ (collector.count(), 0u);
}

TEST (VirtualPorts, UnregisteredSourceLeavesTheListAndStopsDelivering)
{
    Collector collector;
    // Outlives the source made in the block below, yet is destroyed before the collector it
    // delivers to.
    std::unique_ptr<MidiInputPort> input;

    {
        VirtualMidiInputSource source (info ("gone"));
        input = MidiPorts::openInput ("gone", &collector);
        input->start();
        source.post (juce::MidiMessage::midiClock());
        // Waits before the source is destroyed, so the single message expected at the end has
        // surely arrived.
        ASSERT_TRUE (collector.waitFor (1));
    }

    EXPECT_EQ (inputIndexOf ("gone"), -1);
    EXPECT_EQ (MidiPorts::openInput ("gone", &collector), nullptr);
    input->start(); // restarting an input whose device has gone does nothing
    input->stop();
    input.reset();
    EXPECT_EQ (collector.count(), 1u);
}

TEST (VirtualPorts, OutputHandsWholeMessagesToTheReceiverOnTheSendersThread)
{
    std::vector<std::vector<juce::uint8>> received;
    // No lock or wait is needed for these two: the receiver fills them before sendMessageNow
    // returns.
    std::thread::id receiverThread;

    VirtualMidiOutputSink sink (info ("out"), [&] (const juce::MidiMessage& m) {
        received.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        receiverThread = std::this_thread::get_id();
    });

    auto output = MidiPorts::openOutput ("out");
    ASSERT_NE (output, nullptr);
    EXPECT_EQ (output->getIdentifier(), "out");

    const juce::uint8 sysex[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    output->sendMessageNow (juce::MidiMessage (sysex, 6));

    ASSERT_EQ (received.size(), 1u);
    EXPECT_EQ (received[0], std::vector<juce::uint8> (sysex, sysex + 6));
    EXPECT_EQ (receiverThread, std::this_thread::get_id());
}

TEST (VirtualPorts, SendToAGoneOutputIsDropped)
{
    int calls = 0;
    // Held by pointer so that it can be destroyed while the output is still open.
    auto sink = std::make_unique<VirtualMidiOutputSink> (info ("out"), [&] (const juce::MidiMessage&) { ++calls; });
    auto output = MidiPorts::openOutput ("out");
    ASSERT_NE (output, nullptr);

    sink.reset();
    output->sendMessageNow (juce::MidiMessage::midiClock());

    EXPECT_EQ (calls, 0);
    EXPECT_EQ (outputIndexOf ("out"), -1);
}

TEST (VirtualPorts, UnknownOrEmptyIdentifierOpensNothing)
{
    Collector collector;
    // An empty identifier does not fall back to some first or default port.
    EXPECT_EQ (MidiPorts::openInput ("", &collector), nullptr);
    EXPECT_EQ (MidiPorts::openInput ("no such port", &collector), nullptr);
    EXPECT_EQ (MidiPorts::openOutput (""), nullptr);
    EXPECT_EQ (MidiPorts::openOutput ("no such port"), nullptr);
}
