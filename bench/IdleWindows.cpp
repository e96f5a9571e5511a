#include "bench/IdleWindows.h"
#include "bench/Processes.h"
#include "bench/Runs.h"
#include "dfu/MessageLoop.h"
#include "panel/MainContentComponent.h"

#include <algorithm>
#include <cstdio>

namespace
{
const juce::StringArray kinds { "bare", "panel", "panel-after-update" };

/** The panel's sixteen controls besides its progress bar, as plain JUCE
    widgets at the panel's bounds: what any window with these widgets costs.
*/
struct BareWidgets : public juce::Component
{
    BareWidgets()
    {
        // clang-format off
        for (auto [text, bounds] : { std::pair { "file ...", juce::Rectangle<int> { 16, 264, 136, 24 } },
                                     std::pair { "Start Update", juce::Rectangle<int> { 170, 136, 150, 24 } },
                                     std::pair { "refresh", juce::Rectangle<int> { 16, 136, 136, 24 } } })
            add (std::make_unique<juce::TextButton> (text), bounds);

        for (auto bounds : { juce::Rectangle<int> { 168, 264, 286, 24 }, { 170, 88, 192, 24 }, { 456, 88, 111, 24 },
                             { 170, 176, 400, 24 }, { 456, 264, 110, 24 }, { 16, 304, 576, 88 } })
            add (std::make_unique<juce::TextEditor>(), bounds);

        for (auto bounds : { juce::Rectangle<int> { 170, 16, 398, 24 }, { 170, 48, 398, 24 } })
            add (std::make_unique<juce::ComboBox>(), bounds);

        for (auto [text, bounds] : { std::pair { "MIDI Device Out", juce::Rectangle<int> { 16, 16, 144, 24 } },
                                     std::pair { "MIDI Device In", juce::Rectangle<int> { 16, 48, 144, 24 } },
                                     std::pair { "Target Device", juce::Rectangle<int> { 64, 88, 88, 24 } },
                                     std::pair { "Address", juce::Rectangle<int> { 376, 88, 72, 24 } },
                                     std::pair { "Update Status", juce::Rectangle<int> { 16, 176, 144, 48 } } })
            add (std::make_unique<juce::Label> (juce::String(), text), bounds);
        // clang-format on

        setSize (600, 400);
    }

    void add (std::unique_ptr<juce::Component> widget, juce::Rectangle<int> bounds)
    {
        widget->setBounds (bounds);
        addAndMakeVisible (*widget);
        widgets.add (widget.release());
    }

    juce::OwnedArray<juce::Component> widgets;
};

/** The real panel, as the application shows it with no device. */
struct IdlePanel : public MainContentComponent
{
    ~IdlePanel() override { stopEngine(); }
};

/** Xvfb reports no refresh rate, and JUCE then repaints at 100 Hz; a
    desktop's display reports its own, most often 60 Hz. A display that
    reports none is taken to be such a display, before any window is made.
*/
void paintAtADesktopsRate()
{
    auto& displays = const_cast<juce::Displays&> (juce::Desktop::getInstance().getDisplays());

    for (auto& display : displays.displays)
        if (! (display.verticalFrequencyHz.value_or (0.0) > 0.0))
            display.verticalFrequencyHz = 60.0;
}

void sayIdle()
{
    const auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay();
    std::printf ("idle %.1f\n", display != nullptr ? display->verticalFrequencyHz.value_or (0.0) : 0.0);
    std::fflush (stdout);
}

void idleUntilEnded()
{
    sayIdle();
    MessageLoop::runUntil ([] { return false; });
}
} // namespace

int IdleWindows::show (const juce::String& kind)
{
    paintAtADesktopsRate();

    if (kind == "bare" || kind == "panel")
    {
        const auto window = Runs::showInWindow (kind == "bare" ? static_cast<juce::Component*> (new BareWidgets()) : new IdlePanel());
        idleUntilEnded();
        return 0;
    }

    if (kind == "panel-after-update")
    {
        // A successful update leaves its progress bar full, and the device found and watched.
        Runs::flashInWindowThen ({}, 64 * 1024, [] (bool succeeded) {
            if (succeeded)
                idleUntilEnded();
        });
        std::fprintf (stderr, "the update failed\n");
        return 1;
    }

    std::fprintf (stderr, "no window mode %s (%s)\n", kind.toRawUTF8(), kinds.joinIntoString (", ").toRawUTF8());
    return 2;
}

#if JUCE_LINUX

#include <sys/wait.h>
#include <unistd.h>

namespace
{
struct Sample
{
    double ms = 0.0;
    juce::int64 wakeUps = 0; // voluntary context switches, every thread's
    double cpuSeconds = 0.0;
};

/** A /proc file's field, such as "voluntary_ctxt_switches". */
juce::int64 fieldOf (const juce::String& text, const juce::String& field)
{
    for (auto& line : juce::StringArray::fromLines (text))
        if (line.startsWith (field + ":"))
            return line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();

    return 0;
}

Sample sampleOf (pid_t pid)
{
    Sample s;
    s.ms = juce::Time::getMillisecondCounterHiRes();
    const juce::File process ("/proc/" + juce::String (pid));

    for (const auto& entry : juce::RangedDirectoryIterator (process.getChildFile ("task"), false, "*", juce::File::findDirectories))
        s.wakeUps += fieldOf (entry.getFile().getChildFile ("status").loadFileAsString(), "voluntary_ctxt_switches");

    // utime and stime, the 14th and 15th fields, counted after the name's closing parenthesis.
    const auto stat = juce::StringArray::fromTokens (process.getChildFile ("stat").loadFileAsString().fromLastOccurrenceOf (")", false, false), true);
    s.cpuSeconds = (double) (stat[11].getLargeIntValue() + stat[12].getLargeIntValue()) / (double) sysconf (_SC_CLK_TCK);
    return s;
}

/** One window's process and what it says on standard output. */
struct Shown
{
    juce::String kind;
    juce::File output;
    pid_t pid = -1;

    double idleHz() const
    {
        for (auto& line : juce::StringArray::fromLines (output.loadFileAsString()))
            if (line.startsWith ("idle "))
                return line.fromFirstOccurrenceOf (" ", false, false).getDoubleValue();

        return -1.0;
    }
};
} // namespace

/** One round: the three windows started afresh, counted over `seconds`. */
static std::vector<IdleWindows::Figure> measureOnce (double seconds, juce::String& problem)
{
    const juce::TemporaryFile folder;
    folder.getFile().createDirectory();
    const auto self = juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName();
    std::vector<Shown> shown;

    for (auto& kind : kinds)
    {
        Shown s { kind, folder.getFile().getChildFile (kind + ".txt") };
        s.pid = Processes::spawn ({ self, "--idle-window", kind }, s.output.getFullPathName().toRawUTF8());
        shown.push_back (s);
    }

    auto stopAll = [&shown] {
        for (auto& s : shown)
            if (s.pid > 0)
                Processes::stop (s.pid);
    };

    // Each says when it is idle: the update's window once its update has succeeded.
    for (auto& s : shown)
    {
        const auto limit = juce::Time::getMillisecondCounterHiRes() + 60000.0;

        while (s.idleHz() < 0.0 && juce::Time::getMillisecondCounterHiRes() < limit)
        {
            if (s.pid <= 0 || ::waitpid (s.pid, nullptr, WNOHANG) == s.pid)
            {
                s.pid = -1; // it has ended, and has been waited for
                break;
            }

            juce::Thread::sleep (50);
        }

        if (s.idleHz() < 0.0)
        {
            problem = "the " + s.kind + " window did not become idle: " + s.output.loadFileAsString().trim().upToFirstOccurrenceOf ("\n", false, false);
            stopAll();
            return {};
        }
    }

    // Their start-up's repaints and the panels' start-up search are over.
    juce::Thread::sleep (3000);

    std::vector<Sample> before, after;

    for (auto& s : shown)
        before.push_back (sampleOf (s.pid));

    juce::Thread::sleep ((int) (seconds * 1000.0));

    for (auto& s : shown)
        after.push_back (sampleOf (s.pid));

    stopAll();
    std::vector<IdleWindows::Figure> figures;

    for (size_t i = 0; i < shown.size(); ++i)
    {
        const auto elapsed = (after[i].ms - before[i].ms) / 1000.0;
        figures.push_back ({ shown[i].kind, shown[i].idleHz(), (double) (after[i].wakeUps - before[i].wakeUps) / elapsed,
                             100.0 * (after[i].cpuSeconds - before[i].cpuSeconds) / elapsed });
    }

    return figures;
}

std::vector<IdleWindows::Figure> IdleWindows::measure (double seconds, int rounds, juce::String& problem)
{
    // A process's wake-ups depend on how its timers fall against the
    // display's: that differs from one process to the next by as much as a
    // tenth, so each figure is the median of rounds with fresh processes.
    std::vector<std::vector<Figure>> all;

    for (int round = 0; round < rounds; ++round)
    {
        all.push_back (measureOnce (seconds, problem));

        if (all.back().empty())
            return {};
    }

    const auto median = [] (std::vector<double> values) {
        std::sort (values.begin(), values.end());
        return values[values.size() / 2];
    };

    auto figures = all.front();

    for (size_t i = 0; i < figures.size(); ++i)
    {
        std::vector<double> wakeUps, cpu;

        for (auto& round : all)
        {
            wakeUps.push_back (round[i].wakeUpsPerSecond);
            cpu.push_back (round[i].cpuShare);
        }

        figures[i].wakeUpsPerSecond = median (wakeUps);
        figures[i].cpuShare = median (cpu);
    }

    return figures;
}

#else

std::vector<IdleWindows::Figure> IdleWindows::measure (double, int, juce::String& problem)
{
    problem = "not measured on this platform";
    return {};
}

#endif
