#include "midi/MidiPorts.h"
#include "midi/AlsaCards.h"
#include "midi/VirtualMidiPorts.h"

#include <atomic>
#include <mutex>

#if JUCE_LINUX
#include <alsa/asoundlib.h>
#endif

#if JUCE_WINDOWS
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#include <mmsystem.h>
#endif

namespace
{
/** Every call into the platform's MIDI service that lists, opens or closes
    ports is made under this lock, whichever thread makes it: several update
    workers look at the lists at once (each every 250 ms), and JUCE's ALSA
    backend makes and frees its one sequencer client, a reference-counted
    static, on each listing while no port is open, with nothing to keep two
    threads from doing so together. Sending and the input's deliveries do not
    take it.
*/
std::mutex& platformLock()
{
    static std::mutex lock;
    return lock;
}

/** A platform input. JUCE's own stop() only clears a flag (ALSA) and a delivery
    may still be running when it returns, so deliveries pass through here, under
    a lock that stop() waits for.
*/
class PlatformInputPort final : public MidiInputPort,
                                private juce::MidiInputCallback
{
public:
    static std::unique_ptr<MidiInputPort> open (const juce::String& identifier, juce::MidiInputCallback& target)
    {
        std::unique_ptr<PlatformInputPort> port (new PlatformInputPort (target));

        {
            const std::lock_guard<std::mutex> pl (platformLock());
            port->input = juce::MidiInput::openDevice (identifier, port.get());
        }

        if (port->input == nullptr)
            return {};

        return port;
    }

    ~PlatformInputPort() override
    {
        if (input != nullptr)
            stop();

        // No delivery is running now: none can be waiting for the lock.
        const std::lock_guard<std::mutex> pl (platformLock());
        input.reset();
    }

    void start() override
    {
        {
            const std::lock_guard<std::mutex> dl (deliveryLock);
            delivering = true;
        }

        input->start();
    }

    void stop() override
    {
        input->stop();

        // A delivery that calls stop() holds the lock already; any other waits here.
        if (deliveringThread.load() == juce::Thread::getCurrentThreadId())
        {
            delivering = false;
            return;
        }

        const std::lock_guard<std::mutex> dl (deliveryLock);
        delivering = false;
    }

    juce::String getIdentifier() const override { return input->getIdentifier(); }

private:
    explicit PlatformInputPort (juce::MidiInputCallback& targetToUse)
        : target (targetToUse)
    {}

    void handleIncomingMidiMessage (juce::MidiInput* source, const juce::MidiMessage& message) override
    {
        const std::lock_guard<std::mutex> dl (deliveryLock);

        if (! delivering)
            return;

        deliveringThread = juce::Thread::getCurrentThreadId();
        target.handleIncomingMidiMessage (source, message);
        deliveringThread = nullptr;
    }

    juce::MidiInputCallback& target;
    std::unique_ptr<juce::MidiInput> input;

    std::mutex deliveryLock; // held for each delivery; guards `delivering`
    bool delivering = false;
    std::atomic<juce::Thread::ThreadID> deliveringThread { nullptr };
};

class PlatformOutputPort final : public MidiOutputPort
{
public:
    explicit PlatformOutputPort (std::unique_ptr<juce::MidiOutput> out)
        : output (std::move (out))
    {}

    ~PlatformOutputPort() override
    {
        const std::lock_guard<std::mutex> pl (platformLock());
        output.reset();
    }

    void sendMessageNow (const juce::MidiMessage& message) override
    {
#if JUCE_LINUX
        // JUCE's ALSA outputs all send through the process's one sequencer
        // handle, and alsa-lib copies a SysEx event into that handle's one
        // buffer before writing it: two engines sending at once (flash --all)
        // would mix their messages. Declared here, the lock guards that buffer.
        static std::mutex sequencerLock;
        const std::lock_guard<std::mutex> sl (sequencerLock);
#endif
        output->sendMessageNow (message);
    }

    juce::String getIdentifier() const override { return output->getIdentifier(); }

private:
    std::unique_ptr<juce::MidiOutput> output;
};

// How many diagnostics the platform's MIDI library has reported (routePlatformDiagnostics).
std::atomic<int> platformDiagnostics { 0 };

#if JUCE_LINUX
void countAlsaError (const char*, int, const char*, int, const char*, ...)
{
    ++platformDiagnostics;
}
#endif
} // namespace

juce::Array<juce::MidiDeviceInfo> MidiPorts::getInputDevices()
{
    auto devices = getPlatformInputDevices();
    devices.addArray (VirtualMidiPorts::getInputDevices());
    return devices;
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::getOutputDevices()
{
    auto devices = getPlatformOutputDevices();
    devices.addArray (VirtualMidiPorts::getOutputDevices());
    return devices;
}

std::optional<juce::String> MidiPorts::listChangeSignature()
{
#if JUCE_LINUX
    auto signature = AlsaCards::sequencerPorts();

    if (! signature.has_value())
        return std::nullopt;

    for (auto& d : VirtualMidiPorts::getInputDevices())
        *signature << "in " << d.identifier << " " << d.name << "\n";

    for (auto& d : VirtualMidiPorts::getOutputDevices())
        *signature << "out " << d.identifier << " " << d.name << "\n";

    return signature;
#else
    return std::nullopt;
#endif
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::getPlatformInputDevices()
{
    const std::lock_guard<std::mutex> pl (platformLock());
    return juce::MidiInput::getAvailableDevices();
}

juce::Array<juce::MidiDeviceInfo> MidiPorts::getPlatformOutputDevices()
{
    const std::lock_guard<std::mutex> pl (platformLock());
    return juce::MidiOutput::getAvailableDevices();
}

std::unique_ptr<MidiInputPort> MidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback* callback)
{
    if (identifier.isEmpty() || callback == nullptr)
        return {};

    if (auto virtualInput = VirtualMidiPorts::openInput (identifier, *callback))
        return virtualInput;

    return PlatformInputPort::open (identifier, *callback);
}

std::unique_ptr<MidiOutputPort> MidiPorts::openOutput (const juce::String& identifier)
{
    if (identifier.isEmpty())
        return {};

    if (auto virtualOutput = VirtualMidiPorts::openOutput (identifier))
        return virtualOutput;

    std::unique_ptr<juce::MidiOutput> output;

    {
        const std::lock_guard<std::mutex> pl (platformLock());
        output = juce::MidiOutput::openDevice (identifier);
    }

    if (output != nullptr)
        return std::make_unique<PlatformOutputPort> (std::move (output));

    return {};
}

juce::String MidiPorts::cannotOpenText (bool isInput, const juce::String& name, const juce::String& reason)
{
    // Through the window's translation (English when none is installed); the
    // names and the platform's words are put in after it.
    const auto port = TRANS (isInput ? NEEDS_TRANS ("MIDI input") : NEEDS_TRANS ("MIDI output")) + " \"" + name + "\"";

    if (reason.containsIgnoreCase ("busy"))
        return TRANS ("<port> is busy: another program (a DAW, an editor) holds it. Close that program, then press \"refresh\" or run again.")
            .replace ("<port>", port);

    return TRANS ("Cannot open <port> (<reason>): another program (a DAW, an editor) may hold it. Close that program, then press \"refresh\" or run again.")
        .replace ("<reason>", reason.isEmpty() ? TRANS ("the system says only that it failed") : reason)
        .replace ("<port>", port);
}

juce::String MidiPorts::goneText (bool isInput, const juce::String& name)
{
    const auto port = TRANS (isInput ? NEEDS_TRANS ("MIDI input") : NEEDS_TRANS ("MIDI output")) + " \"" + name + "\"";
    return TRANS ("<port> is no longer listed: it was unplugged. Press \"refresh\" or run again to list the ports anew.").replace ("<port>", port);
}

juce::StringArray MidiPorts::recognitionTexts (const juce::Array<juce::MidiDeviceInfo>& devices)
{
    juce::StringArray virtualIds;

    for (auto& d : VirtualMidiPorts::getInputDevices())
        virtualIds.add (d.identifier);

    for (auto& d : VirtualMidiPorts::getOutputDevices())
        virtualIds.add (d.identifier);

    juce::StringArray texts;

#if JUCE_LINUX
    std::set<int> clients;

    for (auto& d : devices)
        if (! virtualIds.contains (d.identifier) && AlsaCards::clientOf (d.identifier) >= 0)
            clients.insert (AlsaCards::clientOf (d.identifier));

    const auto cards = AlsaCards::cardsOfClients (clients);

    for (auto& d : devices)
    {
        const auto client = AlsaCards::clientOf (d.identifier);

        if (virtualIds.contains (d.identifier) || client < 0)
        {
            texts.add (d.identifier);
            continue;
        }

        const auto ids = AlsaCards::usbIdsOfCard (cards.at (client));
        texts.add (ids ? ids->asInterfacePathText() + " " + d.name : d.name);
    }
#else
    for (auto& d : devices)
        texts.add (d.identifier);
#endif

    return texts;
}

juce::String MidiPorts::platformServiceProblem()
{
    return AlsaCards::serviceProblem();
}

void MidiPorts::releasePlatformService()
{
#if JUCE_WINDOWS
    // Only wine has this driver; its DriverProc is the one every WinMM driver exports.
    if (auto* driver = GetModuleHandleA ("winealsa.drv"))
    {
        using DriverProc = LRESULT (CALLBACK*) (DWORD_PTR, HDRVR, UINT, LPARAM, LPARAM);

        if (auto proc = reinterpret_cast<DriverProc> (reinterpret_cast<void*> (GetProcAddress (driver, "DriverProc"))))
            proc (0, nullptr, DRV_FREE, 0, 0);
    }
#endif
}

void MidiPorts::routePlatformDiagnostics()
{
#if JUCE_LINUX
    snd_lib_error_set_handler (countAlsaError);
#endif
}

int MidiPorts::platformDiagnosticCount()
{
    return platformDiagnostics.load();
}
