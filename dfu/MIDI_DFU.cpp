#include "dfu/MIDI_DFU.h"
#include "dfu/MessageLoop.h"
#include "rules/PrintableText.h"

#include <algorithm>

MIDI_DFU::MIDI_DFU()
{
    startTimer (clockPeriodMs);
}

MIDI_DFU::~MIDI_DFU()
{
    // A derived class stops the threads in its own destructor: by now its part
    // of the object is gone, and a callback that reached it would be a bug.
    jassert (engineStopped);
    stopEngine();
    updateThread.reset();
}

juce::String MIDI_DFU::noTargetDeviceText()
{
    return TRANS ("No target device detected!");
}

void MIDI_DFU::stopEngine()
{
    if (engineStopped)
        return;

    engineStopped = true;
    stopUpdate();
    stopTimer();

    // Returns once no delivery is running and none will be made.
    if (midiInput != nullptr)
    {
        midiInput->stop();
        midiInput.reset();
    }
}

//==============================================================================
void MIDI_DFU::startUpdate (int address, std::shared_ptr<FirmwareImage> image)
{
    jassert (juce::MessageManager::getInstance()->isThisTheMessageThread());
    jassert (! isUpdateRunning()); // a host starts one update at a time
    jassert (image != nullptr);

    progress = 0.0;
    setUpdating (1);

    // The worker gets its own copy of the address and shares the image: a file
    // chosen while it runs changes what a host shows, never what is being written.
    auto previous = std::exchange (updateThread, std::make_unique<DUFUpdate> (*this, address, std::move (image)));
    previous.reset();
    updateThread->startThread();
}

void MIDI_DFU::startUpdate (int address, const juce::File& file, std::optional<FirmwareFileInfo> inspected)
{
    startUpdate (address, std::make_shared<FirmwareImage> (file, std::move (inspected)));
}

MIDI_DFU::UpdateResult MIDI_DFU::runUpdate (int address, std::shared_ptr<FirmwareImage> image, const std::function<bool()>& shouldStop)
{
    startUpdate (address, std::move (image));

    MessageLoop::runUntil ([&] {
        if (shouldStop && shouldStop())
            requestUpdateStop();

        return ! isUpdateRunning();
    });

    return lastUpdateResult.load();
}

std::vector<MIDI_DFU::UpdateResult> MIDI_DFU::runUpdates (const std::vector<MIDI_DFU*>& engines, int address,
                                                          const std::shared_ptr<FirmwareImage>& image,
                                                          const std::function<bool()>& shouldStop,
                                                          const std::function<bool()>& whenAwake)
{
    for (auto* engine : engines)
        engine->startUpdate (address, image);

    bool stopAsked = false;

    MessageLoop::runUntil ([&] {
        if (! stopAsked && shouldStop && shouldStop())
        {
            stopAsked = true;

            for (auto* engine : engines)
                engine->requestUpdateStop();
        }

        const bool hostBusy = whenAwake && whenAwake();
        return ! hostBusy && std::none_of (engines.begin(), engines.end(), [] (MIDI_DFU* e) { return e->isUpdateRunning(); });
    });

    std::vector<UpdateResult> results;

    for (auto* engine : engines)
        results.push_back (engine->lastUpdateResult.load());

    return results;
}

bool MIDI_DFU::isUpdateRunning() const
{
    return updateThread != nullptr && updateThread->isThreadRunning();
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

//==============================================================================
void MIDI_DFU::showTargetDevice (juce::String) {}
void MIDI_DFU::showStatus (juce::String) {}
void MIDI_DFU::setUpdating (int) {}

void MIDI_DFU::showProgress (double newProgress)
{
    progress = newProgress;
}

void MIDI_DFU::updateReported (const UpdateReport&) {}

void MIDI_DFU::report (const UpdateReport& r)
{
    showStatus (r.statusLine());
    updateReported (r);
}
void MIDI_DFU::traceMessage (bool, const juce::MidiMessage&) {}

juce::String MIDI_DFU::displayNameFor (const juce::uint8* identity)
{
    // The bytes are the device's to choose: a line feed or an escape among
    // them must never reach a terminal, a log line or the window as it is.
    // They are MIDI data bytes, so ASCII; a zero ends the name, as it always has.
    auto text = [] (const juce::uint8* bytes, int count) {
        juce::String name;

        for (int i = 0; i < count && bytes[i] != 0; ++i)
            name += (juce::juce_wchar) bytes[i];

        return PrintableText::of (name);
    };

    if (identity[0] != 0)
        return text (identity, identitySize);

    // Three-byte manufacturer ID: the brand followed by the software revision.
    return "Syrnavelt" + text (identity + 7, 4);
}

void MIDI_DFU::expectReply (AwaitedReply kind)
{
    const std::lock_guard<std::mutex> rl (replyLock);
    awaitedReply.store (kind, std::memory_order_release);
    replyState.store (replyNone, std::memory_order_release);
    replyEvent.reset();
}

MIDI_DFU::WaitOutcome MIDI_DFU::awaitDeviceReply (double sentAtMs, double timeoutMs)
{
    const double deadline = sentAtMs + timeoutMs;
    double nextPresenceCheck = sentAtMs + presenceCheckMs;

    for (;;)
    {
        if (replyState.load (std::memory_order_acquire) != replyNone)
            return replyArrivedMs.load() <= deadline ? WaitOutcome::reply : WaitOutcome::timeOut;

        if (juce::Thread::currentThreadShouldExit())
            return WaitOutcome::stopped;

        const double now = juce::Time::getMillisecondCounterHiRes();

        if (now >= deadline)
            return WaitOutcome::timeOut;

        if (now >= nextPresenceCheck)
        {
            if (! openPortsStillListed())
                return WaitOutcome::deviceGone;

            nextPresenceCheck = now + presenceCheckMs;
        }

        // Wakes at once on a reply or a stop request.
        replyEvent.wait (juce::jmax (1, (int) std::ceil (juce::jmin (deadline, nextPresenceCheck) - now)));
    }
}

bool MIDI_DFU::openPortsStillListed() const
{
    auto listed = [] (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier) {
        for (auto& d : devices)
            if (d.identifier == identifier)
                return true;

        return false;
    };

    // The update's own thread reads the pointers: the hosts leave the ports alone while it runs.
    if (midiInput != nullptr && ! listed (MidiPorts::getInputDevices(), midiInput->getIdentifier()))
        return false;

    return midiOutput == nullptr || listed (MidiPorts::getOutputDevices(), midiOutput->getIdentifier());
}

int MIDI_DFU::detectTargetDevice (int timeoutMs)
{
    // Only an identity reply that comes after this request counts: a late reply
    // to an earlier request has nothing left to wake.
    expectReply (AwaitedReply::identity);
    sendDfuMessage (nullptr, 0, 0, identityRequest);

    const bool answered = replyEvent.wait (timeoutMs);
    awaitedReply.store (AwaitedReply::none, std::memory_order_release);
    replyEvent.reset();

    if (answered && replyState.load (std::memory_order_acquire) == replyAck)
    {
        juce::uint8 identity[identitySize];

        for (int i = 0; i < identitySize; ++i)
            identity[i] = answeredIdentity[i].load (std::memory_order_relaxed);

        deviceAnswered = true;
        showTargetDevice (displayNameFor (identity));
        return 0;
    }

    deviceAnswered = false;
    showTargetDevice (noTargetDeviceText());
    return -1;
}

void MIDI_DFU::handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& message)
{
    traceMessage (false, message);

    const auto* data = message.getRawData();
    const int size = message.getRawDataSize();

    if (size < 2 || data[0] != 0xf0 || data[size - 1] != 0xf7)
        return;

    // Classified whole against what is awaited now (see replyLock).
    const std::lock_guard<std::mutex> rl (replyLock);
    const auto awaited = awaitedReply.load (std::memory_order_acquire);
    const double arrivedMs = juce::Time::getMillisecondCounterHiRes();

    if (size == 17 && data[1] == 0x7e && data[2] == 0x7f && data[3] == 0x06 && data[4] == 0x02)
    {
        // The identity is taken whenever it comes; it answers only the handshake.
        for (int i = 0; i < identitySize; ++i)
            deviceIdentity[i].store (data[5 + i], std::memory_order_relaxed);

        // The first reply to the request answers it, and names the device: one
        // that follows at once (a lie, another device) names none.
        if (awaited == AwaitedReply::identity)
        {
            for (int i = 0; i < identitySize; ++i)
                answeredIdentity[i].store (data[5 + i], std::memory_order_relaxed);

            awaitedReply.store (AwaitedReply::none, std::memory_order_release);
            replyArrivedMs = arrivedMs;
            replyState.store (replyAck, std::memory_order_release);
            replyEvent.signal();
        }

        return;
    }

    if (size == 9 && awaited == AwaitedReply::deviceReply)
    {
        juce::uint8 header[6];
        copyDeviceHeader (header);

        if (std::memcmp (header, data + 1, 6) != 0)
            return;

        const auto code = data[7];
        replyArrivedMs = arrivedMs;
        replyState.store (code == 0x05 ? replyAck : code == 0x06 ? replyNack
                                                                 : replyOther,
                          std::memory_order_release);
        replyEvent.signal();
    }
}

void MIDI_DFU::timerCallback()
{
    ++waitTicks;
    ++elapsedTicks;
}
