#include "dfu/MIDI_DFU.h"

MIDI_DFU::MIDI_DFU()
{
    startTimer (100);
}

MIDI_DFU::~MIDI_DFU()
{
    stopUpdate();
    updateThread.reset();
    stopTimer();

    // No input callback may reach this object once its own members start to go.
    stopInputDelivery();
}

void MIDI_DFU::stopInputDelivery()
{
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }
}

void MIDI_DFU::requestUpdateStop()
{
    if (updateThread == nullptr)
        return;

    updateThread->signalThreadShouldExit();
    replyEvent.signal(); // wakes a worker that sleeps on a reply
}

void MIDI_DFU::stopUpdate()
{
    requestUpdateStop();

    if (updateThread != nullptr)
        updateThread->waitForThreadToExit (-1);
}

void MIDI_DFU::showTargetDevice (juce::String) {}
void MIDI_DFU::showStatus (juce::String) {}
void MIDI_DFU::setUpdating (int) {}

void MIDI_DFU::showProgress (double newProgress)
{
    progress = newProgress;
}

void MIDI_DFU::showBytesWritten (juce::int64, juce::int64) {}

juce::String MIDI_DFU::displayNameFor (const juce::uint8* identity)
{
    if (identity[0] != 0)
        return juce::String::createStringFromData (identity, identitySize);

    // Three-byte manufacturer ID: the brand followed by the software revision.
    juce::uint8 name[13] = { 'S', 'y', 'r', 'n', 'a', 'v', 'e', 'l', 't' };

    for (int i = 0; i < 4; ++i)
        name[9 + i] = identity[7 + i];

    return juce::String::createStringFromData (name, (int) sizeof (name));
}

int MIDI_DFU::detectTargetDevice (int timeoutMs)
{
    replyState.store (replyNone, std::memory_order_release);
    sendDfuMessage (nullptr, 0, 0, identityRequest);

    const bool answered = replyEvent.wait (timeoutMs);
    replyEvent.reset();

    if (answered && replyState.load (std::memory_order_acquire) == replyAck)
    {
        juce::uint8 identity[identitySize];

        for (int i = 0; i < identitySize; ++i)
            identity[i] = deviceIdentity[i].load (std::memory_order_relaxed);

        showTargetDevice (displayNameFor (identity));
        return 0;
    }

    showTargetDevice (TRANS ("No target device detected!"));
    return -1;
}

void MIDI_DFU::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    if (size < 2 || data[0] != 0xf0 || data[size - 1] != 0xf7)
        return;

    if (size == 17 && data[1] == 0x7e && data[2] == 0x7f && data[3] == 0x06 && data[4] == 0x02)
    {
        for (int i = 0; i < identitySize; ++i)
            deviceIdentity[i].store (data[5 + i], std::memory_order_relaxed);

        replyState.store (replyAck, std::memory_order_release);
        replyEvent.signal();
        return;
    }

    if (size == 9)
    {
        juce::uint8 header[6];
        copyDeviceHeader (header);

        if (std::memcmp (header, data + 1, 6) != 0)
            return;

        const auto code = data[7];
        replyState.store (code == 0x05 ? replyAck : code == 0x06 ? replyNack : replyOther,
                          std::memory_order_release);
        replyEvent.signal();
    }
}

void MIDI_DFU::timerCallback()
{
    ++waitTicks;
    ++elapsedTicks;
}
