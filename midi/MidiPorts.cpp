#include "midi/MidiPorts.h"
#include "midi/VirtualMidiPorts.h"

#if JUCE_LINUX
 #include <alsa/asoundlib.h>
#endif

namespace
{
class PlatformInputPort final : public MidiInputPort
{
public:
    explicit PlatformInputPort (std::unique_ptr<juce::MidiInput> in) : input (std::move (in)) {}

    void start() override                       { input->start(); }
    void stop() override                        { input->stop(); }
    juce::String getIdentifier() const override { return input->getIdentifier(); }

private:
    std::unique_ptr<juce::MidiInput> input;
};

class PlatformOutputPort final : public MidiOutputPort
{
public:
    explicit PlatformOutputPort (std::unique_ptr<juce::MidiOutput> out) : output (std::move (out)) {}

    void sendMessageNow (const juce::MidiMessage& message) override { output->sendMessageNow (message); }
    juce::String getIdentifier() const override                      { return output->getIdentifier(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

#if JUCE_LINUX
void ignoreAlsaError (const char*, int, const char*, int, const char*, ...) {}
#endif
} // namespace

juce::Array<juce::MidiDeviceInfo> MidiPorts::getInputDevices()
{
    auto devices = juce::MidiInput::getAvailableDevices();
    devices.addArray (VirtualMidiPorts::getInputDevices());
    return devices;
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::getOutputDevices()
{
    auto devices = juce::MidiOutput::getAvailableDevices();
    devices.addArray (VirtualMidiPorts::getOutputDevices());
    return devices;
}

std::unique_ptr<MidiInputPort> MidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    if (identifier.isEmpty() || callback == nullptr)
        return {};

    if (auto virtualInput = VirtualMidiPorts::openInput (identifier, *callback))
        return virtualInput;

    if (auto input = juce::MidiInput::openDevice (identifier, callback))
        return std::make_unique<PlatformInputPort> (std::move (input));

    return {};
}

std::unique_ptr<MidiOutputPort> MidiPorts::openOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return {};

    if (auto virtualOutput = VirtualMidiPorts::openOutput (identifier))
        return virtualOutput;

    if (auto output = juce::MidiOutput::openDevice (identifier))
        return std::make_unique<PlatformOutputPort> (std::move (output));

    return {};
}

void MidiPorts::silencePlatformDiagnostics()
{
   #if JUCE_LINUX
    snd_lib_error_set_handler (ignoreAlsaError);
   #endif
}
