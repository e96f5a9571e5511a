#pragma once

#include "midi/VirtualMidiPorts.h"
#include "sim/SimulatedFlash.h"

#include <array>
#include <deque>
#include <map>
#include <mutex>
#include <set>

/** A target device that lives in this process: it registers one virtual MIDI
    input and one virtual output and speaks the device side of the update
    protocol. It answers the identity request, checks every block header and
    data message, stores what it accepts in a simulated flash and answers each
    message with the device reply. Its timing (reply latency, erase time, wire
    rate) and its faults can be set, so the whole tool can be tried, tested and
    measured without hardware.

    Messages are numbered from 1 over the block headers and data messages the
    device receives; a resent message counts as a new one.
*/
class SimulatedDevice : private juce::Thread
{
public:
    using Identity = std::array<juce::uint8, 11>;

    struct Settings
    {
        juce::String inputName        { "Tonflasher Simulator DFU-MIDI" }; // in the host's input list
        juce::String inputIdentifier  { "sim:DFU-MIDI:in" };
        juce::String outputName       { "Tonflasher Simulator DFU-MIDI" }; // in the host's output list
        juce::String outputIdentifier { "sim:DFU-MIDI:out" };
        Identity identity             { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x53, 0x49, 0x4d, 0x31 };
        double replyLatencyMs         = 0.0; // from the end of a message to the start of its reply
        double eraseMsPer64k          = 0.0; // erase time per started 64 KiB of an announced image
        double wireBytesPerSecond     = 0.0; // 0: messages take no time on the wire
    };

    struct Faults
    {
        std::set<int> refuse;          // answer these messages with 0x06
        std::map<int, int> abort;      // answer these messages with the given code
        std::set<int> silent;          // do not answer these messages
        std::map<int, double> late;    // answer these messages later by the given milliseconds
        std::set<int> identityFirst;   // send an identity reply of its own just before answering these
        int vanishAt = 0;              // unplug on receiving this message, without answering it
        bool noise = false;            // send foreign and malformed traffic before every reply
    };

    enum class Kind { identityRequest, blockHeader, blockData, invalid, other };

    struct Received
    {
        juce::MemoryBlock bytes;
        Kind kind = Kind::other;
        int number = 0;            // 0 for messages that are not numbered
        int replyCode = -1;        // -1 when the device did not answer
        juce::String refusal;      // why a check failed, empty otherwise
        juce::uint32 address = 0;  // word address of a header or data message
        int numWords = 0;          // length announced by a header, words carried by a data message
        double arrivedMs = 0.0;    // when its last byte arrived (Time::getMillisecondCounterHiRes)
        double repliedMs = 0.0;    // when the reply was handed to the host's input, 0 when none
    };

    static constexpr int defaultAbortCode = 0x7f;

    SimulatedDevice();
    explicit SimulatedDevice (Settings settings);
    ~SimulatedDevice() override;

    const Settings& getSettings() const { return settings; }
    void setTiming (double replyLatencyMs, double eraseMsPer64k, double wireBytesPerSecond);
    void setFaults (Faults newFaults);

    /** Registers the two ports; a new device starts plugged in. */
    void plugIn();

    /** Unregisters the two ports, as if the cable were pulled. */
    void unplug();

    bool isPluggedIn() const;

    /** Waits until every message received so far has been handled. */
    bool waitUntilIdle (int timeoutMs) const;

    std::vector<Received> getReceived() const;
    int getMessageCount() const;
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

    void receiveFromHost (const juce::MidiMessage& message);
    void run() override;
    void handle (const Pending& pending);
    int checkAndStore (const juce::uint8* data, int size, Received& record, double& eraseMs);
    void reply (const juce::MidiMessage& message, double notBeforeMs, size_t recordIndex, bool identityFirst = false);
    juce::MidiMessage identityReply() const;
    void postNoise();
    void postToHost (const juce::MidiMessage& message);
    void waitUntil (double targetMs);
    double wireTimeMs (int numBytes) const;

    Settings settings;
    Faults faults;

    mutable std::mutex portLock;
    std::unique_ptr<VirtualMidiInputSource> toHost;
    std::unique_ptr<VirtualMidiOutputSink> fromHost;

    mutable std::mutex queueLock;
    std::deque<Pending> queue;
    int busy = 0;
    juce::WaitableEvent wakeUp;

    mutable std::mutex stateLock;
    SimulatedFlash flash;
    std::vector<Received> received;
    int messageCount = 0;
    int noiseCounter = 0;

    // The block announced by the last accepted header.
    bool blockOpen = false;
    juce::uint32 blockEnd = 0, nextAddress = 0;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SimulatedDevice)
};
