/*
 * Flashes simulated devices through the real engine and works out where the time of each message
 * went. A run creates the device and a random image, lets a bare engine or the panel in a window
 * do the update, and stops the engine before copying what its threads noted. The device outlives
 * the window or the engines that use its ports. The host's times come from Timestamps and the
 * device's from its own record; perMessage subtracts one from the other, so both must be on the
 * same clock.
 */
#include "bench/Runs.h"
#include "dfu/MessageLoop.h"
#include "panel/MainContentComponent.h"

#include <algorithm>
#include <mutex>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

/** When each message went out and each reply came in, from the engine's trace. */
struct Timestamps
{
    void note (bool sent)
    {
        // The clock is read before the lock is taken, so a wait for the other thread does not
        // shift the time noted.
        const auto now = nowMs();
        const std::lock_guard<std::mutex> sl (lock);
        (sent ? sentMs : deliveredMs).push_back (now);
    }

    std::mutex lock; // the worker notes sends, the MIDI input replies
    std::vector<double> sentMs, deliveredMs;
};

/** A listener that prints nothing: the console path without its printing. */
struct QuietListener : public MIDI_DFU::Listener
{
    void updatingChanged (bool isUpdating) override
    {
        if (! isUpdating)
        {
            // The end is stored before the wake, so a loop that wakes up finds the time already
            // set.
            endedMs = nowMs();
            MessageLoop::wake();
        }
    }

    void messageTraced (bool sent, const juce::MidiMessage&) override { times.note (sent); }

    std::atomic<double> endedMs { 0.0 };
    Timestamps times;
};

/** The real panel, noting when its update ended and what its notifications cost. */
struct TimedPanel : public MainContentComponent
{
    // The engine is stopped here, while `times` and `notificationUs` still exist. Left to the base
    // destructor, a late report from the worker would come after the members of this class are
    // gone.
    ~TimedPanel() override { stopEngine(); }

    void setUpdating (int isUpdating) override
    {
        // The panel does its own work first, so the end time includes what the panel spends on the
        // last report.
        MainContentComponent::setUpdating (isUpdating);

        if (isUpdating == 0)
        {
            endedMs = nowMs();
            MessageLoop::wake();
        }
    }

    void showStatus (juce::String text) override
    {
        const auto start = nowMs();
        MainContentComponent::showStatus (text);
        notificationUs.push_back ((nowMs() - start) * 1000.0); // only the worker reports during an update
    }

    void showProgress (double newProgress) override
    {
        const auto start = nowMs();
        MainContentComponent::showProgress (newProgress);
        notificationUs.push_back ((nowMs() - start) * 1000.0);
    }

    void traceMessage (bool sent, const juce::MidiMessage&) override { times.note (sent); }

    std::atomic<double> endedMs { 0.0 };
    Timestamps times;
    std::vector<double> notificationUs;
};

/** One image in a temporary file. */
struct Image
{
    explicit Image (size_t size)
    {
        juce::MemoryBlock bytes (size);
        // The seed is the size, so two runs of one size write the same bytes and their times can
        // be compared.
        juce::Random random ((juce::int64) size);

        for (size_t i = 0; i < size; ++i)
            static_cast<juce::uint8*> (bytes.getData())[i] = (juce::uint8) random.nextInt (256);

        file.getFile().replaceWithData (bytes.getData(), bytes.getSize());
    }

    juce::TemporaryFile file { ".bin" };
};

// The engine and the combo boxes choose ports by position, while a device knows its ports by
// identifier; -1 means the list does not hold it.
int indexOf (const juce::Array<juce::MidiDeviceInfo>& devices, const juce::String& identifier)
{
    for (int i = 0; i < devices.size(); ++i)
        if (devices[i].identifier == identifier)
            return i;

    return -1;
}

// Runs one update in the window and returns its duration in milliseconds, which the caller turns
// into seconds. It fills everything in `result` but the seconds and the device's record.
double windowRun (const SimulatedDevice& device, const juce::File& image, Runs::Result& result, const std::function<void (bool)>& whileShown)
{
    // The window takes ownership of the panel, so this pointer is good until `window` goes at the
    // end of the function and must not be deleted here.
    auto* panel = new TimedPanel();
    const auto window = Runs::showInWindow (panel);

    // Discovery takes the first candidate: on a machine with other candidates, choose the device.
    const auto& s = device.getSettings();

    // The synchronous notification runs the box's change handler before the call returns, so the
    // ports are switched before the file is dropped and the update starts.
    if (panel->midiOutput == nullptr || panel->midiOutput->getIdentifier() != s.outputIdentifier)
        panel->midiOutBox->setSelectedItemIndex (indexOf (MidiPorts::getOutputDevices(), s.outputIdentifier), juce::sendNotificationSync);

    if (panel->midiInput == nullptr || panel->midiInput->getIdentifier() != s.inputIdentifier)
        panel->midiInBox->setSelectedItemIndex (indexOf (MidiPorts::getInputDevices(), s.inputIdentifier), juce::sendNotificationSync);

    panel->filesDropped ({ image.getFullPathName() }, 0, 0);

    // Lets the window settle on the screen before the clock starts.
    const auto settle = nowMs() + 300.0;
    MessageLoop::runUntil ([&] { return nowMs() > settle; });

    // Only what the update sends and receives is timed.
    {
        const std::lock_guard<std::mutex> sl (panel->times.lock);
        panel->times.sentMs.clear();
        panel->times.deliveredMs.clear();
    }

    const auto start = nowMs();
    panel->buttonClicked (panel->startUpdateButton.get());
    MessageLoop::runUntil ([&] { return ! panel->isUpdateRunning(); });

    result.success = panel->lastUpdateResult == MIDI_DFU::UpdateResult::success;

    // An empty function is allowed: flash passes {} and goes straight on to stopping the engine.
    if (whileShown)
        whileShown (result.success);

    // With the engine stopped, the vectors can be copied without their lock.
    panel->stopEngine();
    result.sentMs = panel->times.sentMs;
    result.deliveredMs = panel->times.deliveredMs;
    result.notificationUs = panel->notificationUs;
    return panel->endedMs - start;
}
} // namespace

Runs::Result Runs::flash (Path path, const SimulatedDevice::Settings& settings, size_t imageSize)
{
    // The console path is one unit of flash --all's.
    if (path == Path::console)
        return flashTogether (1, settings, imageSize).front();

    return flashInWindowThen (settings, imageSize, {});
}

Runs::Result Runs::flashInWindowThen (const SimulatedDevice::Settings& settings, size_t imageSize, const std::function<void (bool)>& whileShown)
{
    SimulatedDevice device (settings);
    Image image (imageSize);
    Result result;
    result.seconds = windowRun (device, image.file.getFile(), result, whileShown) / 1000.0;
    // The record is read after this wait, so that the device can finish its last message first.
    device.waitUntilIdle (5000);
    result.record = device.getReceived();
    return result;
}

std::vector<Runs::Result> Runs::flashTogether (int units, const SimulatedDevice::Settings& settings, size_t imageSize)
{
    std::vector<std::unique_ptr<SimulatedDevice>> devices;
    std::vector<std::unique_ptr<QuietListener>> listeners;
    std::vector<std::unique_ptr<ListenedEngine>> engines; // after their listeners: they go first
    std::vector<MIDI_DFU*> running;
    Image image (imageSize);

    for (int k = 0; k < units; ++k)
    {
        devices.push_back (std::make_unique<SimulatedDevice> (settings.numbered (k)));
        listeners.push_back (std::make_unique<QuietListener>());
        engines.push_back (std::make_unique<ListenedEngine> (*listeners.back()));
        const auto& s = devices.back()->getSettings();
        // The position is looked up after this unit's device was made, and again for each unit,
        // because another device can change the order of the list.
        engines.back()->openOutputDevice (indexOf (MidiPorts::getOutputDevices(), s.outputIdentifier));
        engines.back()->openInputDevice (indexOf (MidiPorts::getInputDevices(), s.inputIdentifier));
        running.push_back (engines.back().get());
    }

    const auto start = nowMs();
    // All engines share one FirmwareImage through the shared pointer. The results come back in the
    // order of `running`, so index k means the same unit in every vector here.
    const auto results = MIDI_DFU::runUpdates (running, 0x80000, std::make_shared<FirmwareImage> (image.file.getFile()));
    std::vector<Result> runs ((size_t) units);

    for (size_t k = 0; k < runs.size(); ++k)
    {
        engines[k]->stopEngine();
        runs[k].success = results[k] == MIDI_DFU::UpdateResult::success;
        runs[k].seconds = (listeners[k]->endedMs - start) / 1000.0;
        runs[k].sentMs = listeners[k]->times.sentMs;
        runs[k].deliveredMs = listeners[k]->times.deliveredMs;
        devices[k]->waitUntilIdle (5000);
        runs[k].record = devices[k]->getReceived();
    }

    return runs;
}

std::unique_ptr<juce::DocumentWindow> Runs::showInWindow (juce::Component* content)
{
    auto window = std::make_unique<juce::DocumentWindow> ("Tonflasher", juce::Colours::lightgrey, juce::DocumentWindow::allButtons, true);
    window->setUsingNativeTitleBar (true);
    // The window deletes the content with itself, and the `true` makes it take the content's size,
    // which the next line then centres.
    window->setContentOwned (content, true);
    window->centreWithSize (window->getWidth(), window->getHeight());
    window->setVisible (true);
    return window;
}

bool Runs::windowPathAvailable (juce::String& reason)
{
#if JUCE_LINUX
    if (juce::SystemStats::getEnvironmentVariable ("DISPLAY", {}).isEmpty())
    {
        reason = "no display (run the benchmark under xvfb-run -a)";
        return false;
    }
#endif

    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        reason = "no display";
        return false;
    }

    return true;
}

// For example, 625 bytes at 3125 bytes per second take 0.2 s, and a reply 4 ms after arrival makes
// that 0.204 s. A message without a reply adds its wire time alone, and a rate of 0 means no wire
// time.
double Runs::boundSeconds (const SimulatedDevice::Settings& s, const std::vector<SimulatedDevice::Received>& record)
{
    auto wire = [&s] (size_t bytes) { return s.wireBytesPerSecond > 0 ? (double) bytes / s.wireBytesPerSecond : 0.0; };
    double total = 0.0;

    for (auto& r : record)
        total += wire (r.bytes.getSize()) + (r.repliedMs > 0.0 ? (r.repliedMs - r.arrivedMs) / 1000.0 : 0.0);

    return total;
}

Runs::PerMessage Runs::perMessage (const SimulatedDevice::Settings& s, const Result& run)
{
    PerMessage p;
    const auto& record = run.record;

    // The window path's record begins with its discovery's handshakes, which it
    // did before the clock started: the timed messages are the record's last ones.
    const auto firstTimed = record.size() >= run.sentMs.size() ? record.size() - run.sentMs.size() : 0;
    // For each message, the index of its reply in deliveredMs, or -1. With 12 messages recorded
    // and 10 sent on the clock, firstTimed is 2, and the first two keep -1.
    std::vector<int> replyOf (record.size(), -1);

    // Replies are matched by order: the first timed message that was answered gets deliveredMs[0],
    // the next one deliveredMs[1]. Unanswered messages use up no reply.
    for (size_t i = firstTimed, reply = 0; i < record.size(); ++i)
        if (record[i].replyCode >= 0 && reply < run.deliveredMs.size())
            replyOf[i] = (int) reply++;

    // Written as i + 1 < size because size - 1 would wrap round to a huge number for an empty
    // record.
    for (size_t i = 0; i + 1 < record.size(); ++i)
    {
        const auto& r = record[i];
        const auto& next = record[i + 1];

        // Both neighbours must be data messages, so a pair with a block header in it does not
        // count towards the figures.
        if (r.kind != SimulatedDevice::Kind::blockData || next.kind != SimulatedDevice::Kind::blockData)
            continue;

        const auto nextWireUs = s.wireBytesPerSecond > 0 ? 1.0e6 * (double) next.bytes.getSize() / s.wireBytesPerSecond : 0.0;
        p.deviceUs.push_back ((r.repliedMs - r.arrivedMs) * 1000.0);
        p.replyToNextEndUs.push_back ((next.arrivedMs - r.repliedMs) * 1000.0);
        // With a reply at 10 ms and the next message of 50 bytes ending at 28 ms, 18000 us lie
        // between them; at 3125 bytes per second 16000 us of that are wire time, which leaves the
        // host 2000 us.
        p.hostUs.push_back ((next.arrivedMs - r.repliedMs) * 1000.0 - nextWireUs);

        if (i >= firstTimed && replyOf[i] >= 0 && i + 1 - firstTimed < run.sentMs.size())
        {
            const auto delivered = run.deliveredMs[(size_t) replyOf[i]];
            p.deliveryUs.push_back ((delivered - r.repliedMs) * 1000.0);
            p.workerUs.push_back ((run.sentMs[i + 1 - firstTimed] - delivered) * 1000.0);
        }
    }

    return p;
}

// `p` is a fraction from 0 to 1, and the nearest value is taken without interpolation: for 10
// values and 0.9, 0.9 * 9 + 0.5 = 8.6 gives index 8, the ninth smallest. The vector is passed by
// value because it gets sorted.
double Runs::percentile (std::vector<double> values, double p)
{
    if (values.empty())
        return 0.0;

    std::sort (values.begin(), values.end());
    return values[(size_t) std::min ((double) values.size() - 1, p * (double) (values.size() - 1) + 0.5)];
}

double Runs::mean (const std::vector<double>& values)
{
    double total = 0.0;

    for (auto v : values)
        total += v;

    return values.empty() ? 0.0 : total / (double) values.size();
}
