#pragma once

#include "sim/DeviceBehaviour.h"
#include "sim/DeviceLink.h"
#include "sim/DeviceModel.h"

#include <deque>
#include <mutex>
#include <optional>
#include <vector>

/** A target device that lives in this process: it speaks the device side of
    the update protocol to the host through a link (by default its own virtual
    MIDI ports, see VirtualPortLink; or a raw byte stream, see StreamLink), so
    the whole tool can be tried, tested and measured without hardware.

    It is made of parts a reader can take one at a time:
    - DeviceModel: the protocol's checks, the flash and the replies (no threads);
    - DeviceBehaviour: timing and faults (no threads);
    - DeviceLink: the way to the host;
    - this class: the device's own thread, which takes the messages in the
      order they arrived, waits until each reply is due and sends it, and the
      record of everything received.

    Messages are numbered from 1 over the block headers and data messages the
    device receives; a resent message counts as a new one.
*/
class SimulatedDevice : private juce::Thread
{
public:
    using Identity = DeviceIdentity;
    using Settings = DeviceSettings;
    using Faults = DeviceFaults;
    using Kind = DeviceMessageKind;
    using Received = ReceivedMessage;

    static constexpr int defaultAbortCode = 0x7f;

    /** A device on virtual ports of this process, plugged in at once. */
    SimulatedDevice();
    explicit SimulatedDevice (Settings settings);

    /** A device on the given link, plugged in at once. */
    SimulatedDevice (Settings settings, std::unique_ptr<DeviceLink> link);

    ~SimulatedDevice() override;

    const Settings& getSettings() const { return settings; }
    void setTiming (double replyLatencyMs, double eraseMsPer64k, double wireBytesPerSecond);
    void setFaults (Faults newFaults);

    /** Attaches the device to the host; a new device starts plugged in. */
    void plugIn();

    /** Detaches it, as if the cable were pulled. */
    void unplug();

    bool isPluggedIn() const;

    DeviceLink& getLink() { return *link; }

    /** Waits until every message received so far has been handled. */
    bool waitUntilIdle (int timeoutMs) const;

    std::vector<Received> getReceived() const;
    int getMessageCount() const;

    /** True once the device has sent its reply to numbered message `number`. */
    bool hasReplied (int number) const;
    void clearRecord();

    juce::MemoryBlock readFlash (juce::uint32 address, juce::uint32 numWords) const;
    juce::uint32 writtenRunFrom (juce::uint32 address) const;
    juce::uint64 writtenWordCount() const;

private:
    struct Pending
    {
        juce::MidiMessage message;
        double arrivedMs = 0.0;
    };

    /** What to send after one message, and when. */
    struct ReplyPlan
    {
        juce::MidiMessage reply;
        double dueMs = 0.0;
        double identityFirstMs = -1.0; // an identity reply of its own first, this long before the reply; or none
        juce::Array<juce::MidiMessage> noise;
        double replyWireMs = 0.0;
        size_t recordIndex = 0;
    };

    void receiveFromHost (const juce::MidiMessage& message);
    void run() override;
    void handle (const Pending& pending);
    std::optional<ReplyPlan> planReply (const Pending& pending, bool& vanish);
    void sendReply (const ReplyPlan& plan);
    double comebackMs() const;
    void waitUntil (double targetMs);

    const Settings settings;
    std::unique_ptr<DeviceLink> link;

    // Guards `queue` and `busy`. Never held together with stateLock.
    mutable std::mutex queueLock;
    std::deque<Pending> queue;
    int busy = 0;
    juce::WaitableEvent wakeUp;

    // Guards the model, the behaviour and the record. Never held while waiting
    // or while handing anything to the link.
    mutable std::mutex stateLock;
    DeviceModel model;
    DeviceBehaviour behaviour;
    double backAfterMs = -1.0; // a vanished device's way back (DeviceFaults::backAfterMs)
    std::vector<Received> received;
    int messageCount = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedDevice)
};
