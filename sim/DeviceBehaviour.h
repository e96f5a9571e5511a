#pragma once

#include "sim/DeviceSettings.h"

#include <juce_audio_basics/juce_audio_basics.h>

/** When and how the simulated device answers: its timing (reply latency, erase
    time, wire rate) and its faults. A plain object with no threads and no
    clock; SimulatedDevice guards it and keeps the time.

    The faults of one message take precedence in this order: vanish, silent,
    refuse, abort; a message with none of them is checked by the model.
*/
class DeviceBehaviour
{
public:
    enum class Action
    {
        check,
        vanish,
        stayQuiet,
        refuse,
        abort
    };

    struct Decision
    {
        Action action = Action::check;
        int code = 0; // the code of an abort
    };

    explicit DeviceBehaviour (const DeviceSettings& settings);

    void setTiming (double replyLatencyMs, double eraseMsPer64k, double wireBytesPerSecond);
    void setFaults (DeviceFaults newFaults) { faults = std::move (newFaults); }

    /** What to do with numbered message `number`. */
    Decision decide (int number) const;

    double replyLatencyMs() const { return latencyMs; }

    /** From the end of numbered message `number` to the start of its reply,
        for a message whose acceptance erased this many bytes.
    */
    double replyDelayMs (int number, juce::uint64 erasedBytes) const;

    /** How long this many bytes take on the wire. */
    double wireTimeMs (int numBytes) const;

    /** How long after an identity reply of its own the device sends its reply
        to `number`; negative when it sends none.
    */
    double identityFirstMs (int number) const;

    bool sendsNoise() const { return faults.noise; }

    /** Whether the identity request that arrives now is answered; counts it. */
    bool answersIdentityRequest() { return identityRequestsSeen++ >= faults.unansweredIdentityRequests; }

    /** Foreign and malformed traffic that a host must ignore: nothing in it is
        an identity reply or a reply with this device header. Each burst ends
        with garbage SysEx of another length, from 2 to 421 bytes.
    */
    juce::Array<juce::MidiMessage> noiseBurst (const std::array<juce::uint8, 6>& deviceHeader);

private:
    double latencyMs, eraseMsPer64k, wireBytesPerSecond;
    DeviceFaults faults;
    int noiseCounter = 0;
    int identityRequestsSeen = 0;
};
