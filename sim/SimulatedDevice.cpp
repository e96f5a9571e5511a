/*
 * Runs the simulated device on two threads. The link's thread calls receiveFromHost, which holds
 * each message for its wire time and then queues it. The device's own thread takes one message at
 * a time in run(), lets planReply record it and choose an answer, and has sendReply wait for the
 * due time and hand the answer to the link. The queue and the device state have separate locks,
 * and long waits and sending happen outside both. Meanwhile other threads may change timing and
 * faults or read the record and the flash.
 */
#include "sim/SimulatedDevice.h"
#include "rules/Clock.h"
#include "sim/VirtualPortLink.h"

#include <chrono>
#include <thread>

namespace
{
using Clock::nowMs;

// One step towards a moment in time: a sleep that ends a little early, then a
// short spin, so that sub-millisecond latencies and wire times stay exact
// without keeping a core busy.
void sleepTowards (double targetMs)
{
    // With 5 ms left this sleeps 4.9 ms; within the last 0.1 ms it only yields. Either way it may
    // return early, so callers loop until the target has passed.
    constexpr double spinMs = 0.1;
    const double remaining = targetMs - nowMs();

    if (remaining > spinMs)
        std::this_thread::sleep_for (std::chrono::microseconds ((int) ((remaining - spinMs) * 1000.0)));
    else if (remaining > 0.0)
        std::this_thread::yield();
}

std::unique_ptr<DeviceLink> virtualPortsFor (const DeviceSettings& s)
{
    return std::make_unique<VirtualPortLink> (juce::MidiDeviceInfo (s.inputName, s.inputIdentifier),
                                              juce::MidiDeviceInfo (s.outputName, s.outputIdentifier));
}
} // namespace

SimulatedDevice::SimulatedDevice()
    : SimulatedDevice (Settings {})
{}

// `s` is copied, not moved: the order in which the two arguments are evaluated is not fixed, and
// virtualPortsFor still reads it.
SimulatedDevice::SimulatedDevice (Settings s)
    : SimulatedDevice (s, virtualPortsFor (s))
{}

SimulatedDevice::SimulatedDevice (Settings s, std::unique_ptr<DeviceLink> linkToUse)
    : juce::Thread ("Simulated device")
    , settings (std::move (s))
    , link (std::move (linkToUse))
    , model (settings.identity)
    , behaviour (settings)
{
    link->connect ([this] (const juce::MidiMessage& m) { receiveFromHost (m); });
    startThread();
    plugIn();
}

SimulatedDevice::~SimulatedDevice()
{
    // No message from the host reaches the device once the link is unplugged.
    unplug();
    // There are two sleeps to break: run() waits on wakeUp for a message, waitUntil on the
    // thread's own notify(). The exit flag is set first so that either sees it on waking.
    signalThreadShouldExit();
    wakeUp.signal();
    notify();
    stopThread (-1);
}

void SimulatedDevice::setTiming (double replyLatencyMs, double eraseMsPer64k, double wireBytesPerSecond)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    behaviour.setTiming (replyLatencyMs, eraseMsPer64k, wireBytesPerSecond);
}

void SimulatedDevice::setFaults (Faults newFaults)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    backAfterMs = newFaults.backAfterMs;
    behaviour.setFaults (std::move (newFaults));
}

// clang-format off
void SimulatedDevice::plugIn()        { link->plugIn(); }
void SimulatedDevice::unplug()        { link->unplug(); }
bool SimulatedDevice::isPluggedIn() const { return link->isPluggedIn(); }
// clang-format on

// On the link's thread: the message lasts as long as it takes on the wire.
void SimulatedDevice::receiveFromHost (const juce::MidiMessage& message)
{
    double wireMs;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        wireMs = behaviour.wireTimeMs (message.getRawDataSize());
    }

    // This planned moment is queued, not the time the loop ends, so oversleeping does not shift
    // the reply's due time.
    const double arrived = nowMs() + wireMs;

    while (nowMs() < arrived)
        sleepTowards (arrived);

    {
        const std::lock_guard<std::mutex> ql (queueLock);
        queue.push_back ({ message, arrived });
    }

    wakeUp.signal();
}

void SimulatedDevice::run()
{
    while (! threadShouldExit())
    {
        Pending next;
        bool found = false;

        {
            const std::lock_guard<std::mutex> ql (queueLock);

            if (! queue.empty())
            {
                next = std::move (queue.front());
                queue.pop_front();
                // Raised under the same lock as the pop, so waitUntilIdle never finds an empty
                // queue while a message is still in hand.
                ++busy;
                found = true;
            }
        }

        if (! found)
        {
            // The event keeps a signal given since the queue was checked, so this then returns at
            // once and the queue is looked at again.
            wakeUp.wait (-1);
            continue;
        }

        handle (next);

        const std::lock_guard<std::mutex> ql (queueLock);
        --busy;
    }
}

void SimulatedDevice::handle (const Pending& pending)
{
    bool vanish = false;
    const auto plan = planReply (pending, vanish);

    if (vanish)
    {
        // Messages already queued stay there and are handled after any comeback delay. A negative
        // delay leaves the device unplugged.
        unplug();

        // Plugged back in later, as a cable is: the host must find it again.
        if (const auto comeback = comebackMs(); comeback >= 0.0)
        {
            waitUntil (nowMs() + comeback);

            if (! threadShouldExit()) // never plugged in again while being destroyed
                plugIn();
        }
    }
    else if (plan)
    {
        sendReply (*plan);
    }
}

double SimulatedDevice::comebackMs() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return backAfterMs;
}

// Records the message and decides the reply, under the state lock.
std::optional<SimulatedDevice::ReplyPlan> SimulatedDevice::planReply (const Pending& pending, bool& vanish)
{
    const auto* data = pending.message.getRawData();
    const int size = pending.message.getRawDataSize();

    Received record;
    record.bytes = juce::MemoryBlock (data, (size_t) size);
    record.arrivedMs = pending.arrivedMs;

    const std::lock_guard<std::mutex> sl (stateLock);
    ReplyPlan plan;
    // The index the record is about to get; the lock is held until it is pushed, so the index
    // cannot shift.
    plan.recordIndex = received.size();

    if (DeviceModel::isIdentityRequest (data, size))
    {
        record.kind = Kind::identityRequest;

        if (! behaviour.answersIdentityRequest())
        {
            received.push_back (record);
            return std::nullopt;
        }

        record.replyCode = 0;
        received.push_back (record);

        plan.reply = model.identityReply();
        plan.dueMs = pending.arrivedMs + behaviour.replyLatencyMs();
    }
    else if (data[0] != 0xf0)
    {
        received.push_back (record);
        return std::nullopt;
    }
    else
    {
        record.number = ++messageCount;
        record.kind = DeviceModel::claimedKind (data, size);
        const auto decision = behaviour.decide (record.number);
        // Only the check action passes this on, so refusals and aborts are timed with 0 erased
        // bytes.
        juce::uint64 erasedBytes = 0;

        switch (decision.action)
        {
            // clang-format off
            case DeviceBehaviour::Action::vanish:    vanish = true; break;
            case DeviceBehaviour::Action::stayQuiet: break; // nothing is checked, stored or answered
            case DeviceBehaviour::Action::refuse:    record.refusal = "refused on purpose"; record.replyCode = 0x06; break;
            case DeviceBehaviour::Action::abort:     record.replyCode = decision.code; break;
            case DeviceBehaviour::Action::check:     record.replyCode = model.checkAndStore (data, size, record, erasedBytes); break;
                // clang-format on
        }

        received.push_back (record);

        // A negative code means no reply, though the message is already on record.
        if (record.replyCode < 0)
            return std::nullopt;

        plan.reply = model.deviceReply (record.replyCode);
        // Counted from arrival, not from now: a message that arrived at 1000 with a delay of 5 is
        // due at 1005, even if an earlier one kept this thread until 1003.
        plan.dueMs = pending.arrivedMs + behaviour.replyDelayMs (record.number, erasedBytes);
        plan.identityFirstMs = behaviour.identityFirstMs (record.number);
    }

    if (behaviour.sendsNoise())
        plan.noise = behaviour.noiseBurst (model.deviceHeader());

    plan.replyWireMs = behaviour.wireTimeMs (plan.reply.getRawDataSize());
    return plan;
}

void SimulatedDevice::sendReply (const ReplyPlan& plan)
{
    auto dueMs = plan.dueMs;

    // With dueMs 1000 and identityFirstMs 20, the identity goes out at 1000 and the wait for the
    // reply runs to 1020.
    if (plan.identityFirstMs >= 0.0)
    {
        waitUntil (dueMs);
        link->sendToHost (model.identityReply()); // the identity never changes: no lock needed
        dueMs += plan.identityFirstMs;
    }

    waitUntil (dueMs);

    for (auto& message : plan.noise)
        link->sendToHost (message);

    // The link is handed whole messages, so the reply is held back for the time its bytes take on
    // the wire.
    waitUntil (nowMs() + plan.replyWireMs);

    {
        // Stamped before sending, so a host reacting to the reply already finds hasReplied true.
        const std::lock_guard<std::mutex> sl (stateLock);

        // clearRecord may have emptied the record since planReply. Only this thread adds to it, so
        // the index is then past the end.
        if (plan.recordIndex < received.size())
            received[plan.recordIndex].repliedMs = nowMs();
    }

    link->sendToHost (plan.reply);
}

void SimulatedDevice::waitUntil (double targetMs)
{
    for (;;)
    {
        const double remaining = targetMs - nowMs();

        if (remaining <= 0.0 || threadShouldExit())
            return;

        // With 10.5 ms left, wait (9) leaves about 1.5 ms for sleepTowards, which notify() cannot
        // interrupt but which is short.
        if (remaining > 2.0)
            wait ((int) (remaining - 1.0)); // interruptible by the destructor
        else
            sleepTowards (targetMs);
    }
}

bool SimulatedDevice::waitUntilIdle (int timeoutMs) const
{
    const auto deadline = nowMs() + timeoutMs;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> ql (queueLock);

            // A message still held for its wire time in receiveFromHost is not queued yet and does
            // not count here.
            if (queue.empty() && busy == 0)
                return true;
        }

        if (nowMs() > deadline)
            return false;

        juce::Thread::sleep (1);
    }
}

std::vector<SimulatedDevice::Received> SimulatedDevice::getReceived() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return received;
}

int SimulatedDevice::getMessageCount() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return messageCount;
}

bool SimulatedDevice::hasReplied (int number) const
{
    const std::lock_guard<std::mutex> sl (stateLock);

    for (auto& r : received)
        if (r.number == number)
            return r.repliedMs > 0.0;

    return false;
}

void SimulatedDevice::clearRecord()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    // Numbering restarts at 1 with the record, so the behaviour is asked about the same numbers
    // again. The flash keeps its contents.
    received.clear();
    messageCount = 0;
}

juce::MemoryBlock SimulatedDevice::readFlash (juce::uint32 address, juce::uint32 numWords) const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return model.getFlash().readBytes (address, numWords);
}

juce::uint32 SimulatedDevice::writtenRunFrom (juce::uint32 address) const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return model.getFlash().writtenRunFrom (address);
}

juce::uint64 SimulatedDevice::writtenWordCount() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return model.getFlash().writtenWordCount();
}
