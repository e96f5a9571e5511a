#include "midi/RawMidiStreamPort.h"

std::unique_ptr<RawMidiStreamPort> RawMidiStreamPort::open (const juce::String& path, const RawMidiStream::Options& options,
                                                            juce::String& error)
{
    std::unique_ptr<RawMidiStreamPort> port (new RawMidiStreamPort (path));
    auto* source = port->input.get();
    auto* sink = port->output.get();

    // A stream that fails (a raw MIDI device unplugged, a socket closed) leaves
    // the lists as an unplugged device does, so a running update notices.
    auto streamOptions = options;
    streamOptions.whenGone = [source, sink] {
        source->withdraw();
        sink->withdraw();
    };

    port->stream = RawMidiStream::open (
        path, streamOptions, [source] (const juce::MidiMessage& m) { source->post (m); }, error);

    if (port->stream == nullptr)
        return {};

    return port;
}

RawMidiStreamPort::RawMidiStreamPort (const juce::String& p)
    : path (p)
{
    const juce::MidiDeviceInfo info ("Raw MIDI stream " + path, path);
    input = std::make_unique<VirtualMidiInputSource> (info);
    output = std::make_unique<VirtualMidiOutputSink> (info, [this] (const juce::MidiMessage& m) {
        if (stream != nullptr)
            stream->write (m);
    });
}

RawMidiStreamPort::~RawMidiStreamPort()
{
    if (stream != nullptr)
        stream->stopReading(); // whenGone, which reaches the input and output, never runs after this

    output.reset(); // waits for a write in progress, which is bounded
    stream.reset(); // no delivery after this
    input.reset();
}
