#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <map>
#include <set>

/** What a simulated device is and how it behaves, and what it keeps of every
    message it receives. Plain values, shared by the simulator's parts.
*/

using DeviceIdentity = std::array<juce::uint8, 11>;

struct DeviceSettings
{
    // clang-format off
    juce::String inputName        { "Tonflasher Simulator DFU-MIDI" }; // in the host's input list
    juce::String inputIdentifier  { "sim:DFU-MIDI:in" };
    juce::String outputName       { "Tonflasher Simulator DFU-MIDI" }; // in the host's output list
    juce::String outputIdentifier { "sim:DFU-MIDI:out" };
    DeviceIdentity identity       { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x53, 0x49, 0x4d, 0x31 };
    double replyLatencyMs         = 0.0; // from the end of a message to the start of its reply
    double eraseMsPer64k          = 0.0; // erase time per started 64 KiB of an announced image
    double wireBytesPerSecond     = 0.0; // 0: messages take no time on the wire
    // clang-format on

    /** The k-th of several devices attached at once (k from 0): the first as
        these settings are, each other one with its number in its port names
        and identifiers and as the last character of its display name.
    */
    DeviceSettings numbered (int k) const
    {
        auto s = *this;

        if (k > 0)
        {
            const auto number = juce::String (k + 1);
            s.inputName = s.outputName = "Tonflasher Simulator " + number + " DFU-MIDI";
            s.inputIdentifier = "sim" + number + ":DFU-MIDI:in";
            s.outputIdentifier = "sim" + number + ":DFU-MIDI:out";
            s.identity[10] = (juce::uint8) ('1' + k);
        }

        return s;
    }
};

/** Faults, by message number: block headers and data messages are numbered
    from 1 in the order they arrive, a resent message counting as a new one.
*/
struct DeviceFaults
{
    std::set<int> refuse;                // answer these messages with 0x06
    std::map<int, int> abort;            // answer these messages with the given code
    std::set<int> silent;                // do not answer these messages
    std::map<int, double> late;          // answer these messages later by the given milliseconds
    std::map<int, double> identityFirst; // answer these first with an identity reply of its own, and
                                         // with the reply itself this many milliseconds later
    int vanishAt = 0;                    // unplug on receiving this message, without answering it
    double backAfterMs = -1.0;           // and plug back in this long after, or never (below 0)
    bool noise = false;                  // send foreign and malformed traffic before every reply
    int unansweredIdentityRequests = 0;  // leave this many identity requests unanswered, as a device
                                         // that is still starting up does
};

enum class DeviceMessageKind
{
    identityRequest,
    blockHeader,
    blockData,
    invalid,
    other
};

/** What the device keeps of one received message. */
struct ReceivedMessage
{
    juce::MemoryBlock bytes;
    DeviceMessageKind kind = DeviceMessageKind::other;
    int number = 0;           // 0 for messages that are not numbered
    int replyCode = -1;       // -1 when the device did not answer
    juce::String refusal;     // why a check failed, empty otherwise
    juce::uint32 address = 0; // word address of a header or data message
    int numWords = 0;         // length announced by a header, words carried by a data message
    double arrivedMs = 0.0;   // when its last byte arrived (Time::getMillisecondCounterHiRes)
    double repliedMs = 0.0;   // when the reply was handed to the host's input, 0 when none
};
