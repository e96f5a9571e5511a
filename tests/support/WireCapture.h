#pragma once

#include "midi/VirtualMidiPorts.h"

#include <mutex>
#include <vector>

/** A virtual device for tests that records every message the host sends to it
    and lets the test send replies of its own making.
*/
class WireCapture
{
public:
    explicit WireCapture (const juce::String& identifier = "capture:DFU-MIDI");

    const juce::String identifier;

    std::vector<std::vector<juce::uint8>> sent() const;
    void reply (const std::vector<juce::uint8>& bytes);

private:
    mutable std::mutex lock;
    std::vector<std::vector<juce::uint8>> messages;
    VirtualMidiInputSource toHost;
    VirtualMidiOutputSink fromHost;
};

std::vector<juce::uint8> bytesOf (const juce::MidiMessage& message);
