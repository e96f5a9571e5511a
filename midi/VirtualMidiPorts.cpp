/*
 * Keeps a list of virtual MIDI ports within the process and connects the two ends of each. A
 * source or sink puts a shared Core in the Registry; opening by identifier gives a port that holds
 * the same Core, so either end may go first. Posted input messages are queued per started port and
 * delivered on that port's own thread, whereas an output message runs the sink's receiver on the
 * sender's thread. An input port delivers only between start() and stop().
 */
#include "midi/VirtualMidiPorts.h"

#include <deque>
#include <mutex>
#include <vector>

namespace
{
class VirtualInputPort;
}

struct VirtualMidiInputSource::Core
{
    juce::MidiDeviceInfo info;
    std::mutex lock;
    // Turned false by the source's destructor, so a port opened before that but started after it
    // stays silent.
    bool registered = true;
    // Plain pointers: a port takes itself out in stop(), which its destructor calls.
    std::vector<VirtualInputPort*> listeners;
};

struct VirtualMidiOutputSink::Core
{
    juce::MidiDeviceInfo info;
    std::mutex lock;
    Receiver receiver; // empty once unregistered
};

namespace
{
// clang-format off
using InputCore  = VirtualMidiInputSource::Core;
using OutputCore = VirtualMidiOutputSink::Core;
// clang-format on

struct Registry
{
    std::mutex lock;
    std::vector<std::shared_ptr<InputCore>> inputs;
    std::vector<std::shared_ptr<OutputCore>> outputs;
    juce::StringArray heldElsewhere; // identifiers that cannot be opened now

    static Registry& get()
    {
        static Registry registry;
        return registry;
    }

    template <typename CorePtr>
    static void remove (std::vector<CorePtr>& list, const CorePtr& core)
    {
        list.erase (std::remove (list.begin(), list.end(), core), list.end());
    }
};

/** An open input on a virtual source: queues what the source posts and hands it
    to the callback on its own thread.
*/
class VirtualInputPort final : public MidiInputPort,
                               private juce::Thread
{
public:
    VirtualInputPort (std::shared_ptr<InputCore> sourceCore, juce::MidiInputCallback& cb)
        : juce::Thread ("Virtual MIDI input")
        , source (std::move (sourceCore))
        , callback (cb)
    {
        startThread();
    }

    ~VirtualInputPort() override
    {
        stop();
        // The exit flag must be up before the event is signalled, or the thread could wake, find
        // an empty queue and wait again without end.
        signalThreadShouldExit();
        wakeUp.signal();
        stopThread (-1);
    }

    void start() override
    {
        {
            const std::lock_guard<std::mutex> sl (source->lock);

            // A second start() would list the port twice and deliver each message twice.
            if (! source->registered || delivering)
                return;

            source->listeners.push_back (this);
            delivering = true;
        }
    }

    void stop() override
    {
        {
            const std::lock_guard<std::mutex> sl (source->lock);
            // Leaving the list comes before the queue is emptied, or a post() in between could
            // fill it again.
            Registry::remove (source->listeners, this);
        }

        discardQueue();

        // Wait for a callback that is already running, unless stop() is called from it.
        if (juce::Thread::getCurrentThread() != this)
        {
            // The lock is free only between callbacks, and a later one finds delivering false. On
            // the port's own thread run() already holds it, so taking it there would deadlock.
            const std::lock_guard<std::mutex> cl (callbackLock);
        }
    }

    juce::String getIdentifier() const override { return source->info.identifier; }

    // Called by the source with its lock held.
    void enqueue (const juce::MidiMessage& message)
    {
        {
            const std::lock_guard<std::mutex> ql (queueLock);
            queue.push_back (message);
        }

        wakeUp.signal();
    }

    // Called by the source with its lock held, when it is unregistered.
    void sourceGone() { discardQueue(); }

private:
    void discardQueue()
    {
        // sourceGone() comes here with the source's lock held, so this must not take that lock.
        const std::lock_guard<std::mutex> ql (queueLock);
        delivering = false;
        queue.clear();
    }

    void run() override
    {
        while (! threadShouldExit())
        {
            // Several signals can merge into one wake-up: three quick posts may wake the thread
            // once, so the inner loop runs until the queue is empty.
            wakeUp.wait (-1);

            for (;;)
            {
                juce::MidiMessage message;

                {
                    const std::lock_guard<std::mutex> ql (queueLock);

                    if (queue.empty() || threadShouldExit())
                        break;

                    // Taken out before the callback runs, so queueLock is free meanwhile and a
                    // slow callback never holds up post().
                    message = std::move (queue.front());
                    queue.pop_front();
                }

                const std::lock_guard<std::mutex> cl (callbackLock);

                // Looked at again under callbackLock: stop() may have come after the message left
                // the queue, which is then dropped. Callbacks get a null input pointer and must
                // not use it.
                if (delivering)
                    callback.handleIncomingMidiMessage (nullptr, message);
            }
        }
    }

    std::shared_ptr<InputCore> source;
    juce::MidiInputCallback& callback;

    std::mutex queueLock, callbackLock;
    std::deque<juce::MidiMessage> queue;
    std::atomic<bool> delivering { false };
    juce::WaitableEvent wakeUp;
};

class VirtualOutputPort final : public MidiOutputPort
{
public:
    explicit VirtualOutputPort (std::shared_ptr<OutputCore> sinkCore)
        : sink (std::move (sinkCore))
    {}

    void sendMessageNow (const juce::MidiMessage& message) override
    {
        // Held while the receiver runs: the sink's destructor takes the same lock, so it waits for
        // a send in progress. A receiver must not send to its own sink or destroy it.
        const std::lock_guard<std::mutex> sl (sink->lock);

        if (sink->receiver)
            sink->receiver (message);
    }

    juce::String getIdentifier() const override { return sink->info.identifier; }

private:
    std::shared_ptr<OutputCore> sink;
};
} // namespace

//==============================================================================
VirtualMidiInputSource::VirtualMidiInputSource (const juce::MidiDeviceInfo& info)
    : core (std::make_shared<Core>())
{
    core->info = info;

    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    registry.inputs.push_back (core);
}

VirtualMidiInputSource::~VirtualMidiInputSource()
{
    withdraw();

    const std::lock_guard<std::mutex> sl (core->lock);
    core->registered = false;

    for (auto* port : core->listeners)
        static_cast<VirtualInputPort*> (port)->sourceGone();

    core->listeners.clear();
}

void VirtualMidiInputSource::withdraw()
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    // Open ports keep the Core and still get what is posted; only listing and opening end. A
    // second call finds nothing to remove.
    Registry::remove (registry.inputs, core);
}

void VirtualMidiInputSource::post (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> sl (core->lock);

    for (auto* port : core->listeners)
        static_cast<VirtualInputPort*> (port)->enqueue (message);
}

VirtualMidiOutputSink::VirtualMidiOutputSink (const juce::MidiDeviceInfo& info, Receiver receiver)
    : core (std::make_shared<Core>())
{
    jassert (receiver != nullptr);
    core->info = info;
    // Set before the sink is listed, since another thread may open it and send as soon as it is.
    core->receiver = std::move (receiver);

    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    registry.outputs.push_back (core);
}

VirtualMidiOutputSink::~VirtualMidiOutputSink()
{
    withdraw();

    const std::lock_guard<std::mutex> sl (core->lock);
    core->receiver = nullptr;
}

void VirtualMidiOutputSink::withdraw()
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    Registry::remove (registry.outputs, core);
}

//==============================================================================
namespace
{
template <typename CorePtr>
juce::Array<juce::MidiDeviceInfo> listOf (const std::vector<CorePtr>& cores)
{
    juce::Array<juce::MidiDeviceInfo> devices;

    for (auto& c : cores)
        devices.add (c->info);

    return devices;
}

template <typename CorePtr>
CorePtr find (const std::vector<CorePtr>& cores, const juce::String& identifier)
{
    for (auto& c : cores)
        if (c->info.identifier == identifier)
            return c;

    return {};
}
} // namespace

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::getInputDevices()
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    return listOf (registry.inputs);
}

juce::Array<juce::MidiDeviceInfo> VirtualMidiPorts::getOutputDevices()
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);
    return listOf (registry.outputs);
}

std::unique_ptr<MidiInputPort> VirtualMidiPorts::openInput (const juce::String& identifier, juce::MidiInputCallback& callback)
{
    std::shared_ptr<InputCore> core;

    {
        auto& registry = Registry::get();
        const std::lock_guard<std::mutex> rl (registry.lock);
        core = registry.heldElsewhere.contains (identifier) ? nullptr : find (registry.inputs, identifier);
    }

    if (core == nullptr)
        return {};

    // The port is silent until start(). If the source went away since the lock was released, the
    // Core lives on and start() does nothing.
    return std::make_unique<VirtualInputPort> (std::move (core), callback);
}

std::unique_ptr<MidiOutputPort> VirtualMidiPorts::openOutput (const juce::String& identifier)
{
    std::shared_ptr<OutputCore> core;

    {
        auto& registry = Registry::get();
        const std::lock_guard<std::mutex> rl (registry.lock);
        core = registry.heldElsewhere.contains (identifier) ? nullptr : find (registry.outputs, identifier);
    }

    if (core == nullptr)
        return {};

    return std::make_unique<VirtualOutputPort> (std::move (core));
}

void VirtualMidiPorts::setHeldElsewhere (const juce::String& identifier, bool held)
{
    auto& registry = Registry::get();
    const std::lock_guard<std::mutex> rl (registry.lock);

    // One entry covers the input and the output of this identifier, and calls are not counted:
    // after two calls with true, one with false frees it. Ports already open are unaffected.
    if (held)
        registry.heldElsewhere.addIfNotAlreadyThere (identifier);
    else
        registry.heldElsewhere.removeString (identifier);
}
