/*
 * Acts as a MIDI device: the sink's callback copies what the host sends into a list under the
 * lock, and replies go back through the input source.
 */
#include "support/WireCapture.h"

std::vector<juce::uint8> bytesOf (const juce::MidiMessage& message)
{
    const auto* data = message.getRawData();
    return { data, data + message.getRawDataSize() };
}

// The sink is declared last, so it is destroyed before the lock and list its callback uses.
WireCapture::WireCapture (const juce::String& id)
    : identifier (id)
    , toHost (juce::MidiDeviceInfo ("Capture", id))
    , fromHost (juce::MidiDeviceInfo ("Capture", id),
                [this] (const juce::MidiMessage& m) {
    const std::lock_guard<std::mutex> sl (lock);
    messages.push_back (bytesOf (m));
    })
{
}

std::vector<std::vector<juce::uint8>> WireCapture::sent() const
{
    const std::lock_guard<std::mutex> sl (lock);
    return messages;
}

void WireCapture::reply (const std::vector<juce::uint8>& bytes)
{
    toHost.post (juce::MidiMessage (bytes.data(), (int) bytes.size()));
}
