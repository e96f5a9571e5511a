#include "midi/VirtualMidiPorts.h"
#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/RecordingPanel.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <thread>

namespace
{
/** A pair of ports that never answers. */
struct SilentPorts
{
    SilentPorts (const juce::String& name, const juce::String& id)
        : input (juce::MidiDeviceInfo (name, id))
        , output (juce::MidiDeviceInfo (name, id), [this] (const juce::MidiMessage&) { ++received; })
    {}

    std::atomic<int> received { 0 };
    VirtualMidiInputSource input;
    VirtualMidiOutputSink output;
};

SimulatedDevice::Settings simAt (const juce::String& idStem)
{
    SimulatedDevice::Settings s;
    s.inputIdentifier = idStem + ":in";
    s.outputIdentifier = idStem + ":out";
    return s;
}

int identityRequestsTo (const SimulatedDevice& device)
{
    int n = 0;

    for (auto& r : device.getReceived())
        n += r.kind == SimulatedDevice::Kind::identityRequest ? 1 : 0;

    return n;
}

class Discovery : public testing::Test
{
protected:
    void SetUp() override
    {
        // Positions in these tests are the virtual ports' own: they assume no platform ports.
        if (! juce::MidiInput::getAvailableDevices().isEmpty() || ! juce::MidiOutput::getAvailableDevices().isEmpty())
            GTEST_SKIP() << "this machine lists platform MIDI ports";
    }
};
} // namespace

TEST_F (Discovery, StartUpOpensAndNamesTheTarget)
{
    SilentPorts keyboard ("Keyboard", "keyboard-1");
    SimulatedDevice device;
    RecordingPanel panel;

    EXPECT_EQ (panel.midiInBox->getNumItems(), 2);
    EXPECT_EQ (panel.midiInBox->getItemText (1), device.getSettings().inputName);
    EXPECT_EQ (panel.midiInBox->getSelectedItemIndex(), 1);
    EXPECT_EQ (panel.midiOutBox->getSelectedItemIndex(), 1);
    ASSERT_NE (panel.midiInput, nullptr);
    ASSERT_NE (panel.midiOutput, nullptr);
    EXPECT_EQ (panel.midiInput->getIdentifier(), device.getSettings().inputIdentifier);
    EXPECT_EQ (panel.midiOutput->getIdentifier(), device.getSettings().outputIdentifier);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
    EXPECT_TRUE (panel.deviceWatchArmed);

    // Discovery's handshake, then the second one after the start-up pause.
    EXPECT_EQ (identityRequestsTo (device), 2);
    EXPECT_EQ (keyboard.received.load(), 0);
}

TEST_F (Discovery, SilentCandidateIsReportedAsNoDevice)
{
    SilentPorts ports ("Update port", "x DFU-MIDI");
    RecordingPanel panel;

    EXPECT_NE (panel.midiInput, nullptr);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_FALSE (panel.deviceWatchArmed);
    EXPECT_EQ (ports.received.load(), 2);
}

TEST_F (Discovery, NoInputsAtAllRunsNoHandshake)
{
    std::atomic<int> requests { 0 };
    VirtualMidiOutputSink output (juce::MidiDeviceInfo ("Update port", "out DFU-MIDI"),
                                  [&] (const juce::MidiMessage&) { ++requests; });
    RecordingPanel panel;
    EXPECT_NE (panel.midiOutput, nullptr);

    // Only the start-up's second handshake has asked; discovery itself did not.
    EXPECT_EQ (requests.load(), 1);

    panel.targetDeviceEditor->setText ("stale", true);
    panel.refreshButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() != "stale"; }));

    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_EQ (requests.load(), 1);
    EXPECT_NE (panel.midiOutput, nullptr); // the matching output is opened all the same
}

TEST_F (Discovery, OrdinaryMidiPortListedFirstIsTaken)
{
    SilentPorts interface ("USB Interface", "USB MIDI Interface 1");
    SimulatedDevice device;
    RecordingPanel panel;

    EXPECT_EQ (panel.midiInBox->getSelectedItemIndex(), 0);
    EXPECT_EQ (panel.midiInput->getIdentifier(), "USB MIDI Interface 1");
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_EQ (identityRequestsTo (device), 0);
}

TEST_F (Discovery, SecondOfThreeInputsAndNoOutputCandidate)
{
    VirtualMidiInputSource in0 (juce::MidiDeviceInfo ("Piano", "piano")),
        in1 (juce::MidiDeviceInfo ("Update In", "in DFU-MIDI")),
        in2 (juce::MidiDeviceInfo ("Drums", "drums"));
    VirtualMidiOutputSink out0 (juce::MidiDeviceInfo ("Piano", "piano"), [] (const juce::MidiMessage&) {}),
        out1 (juce::MidiDeviceInfo ("Drums", "drums"), [] (const juce::MidiMessage&) {});
    RecordingPanel panel;
    pumpFor (50);

    EXPECT_EQ (panel.midiInBox->getSelectedId(), 2);
    ASSERT_NE (panel.midiInput, nullptr);
    EXPECT_EQ (panel.midiInput->getIdentifier(), "in DFU-MIDI");
    EXPECT_EQ (panel.midiOutBox->getSelectedItemIndex(), -1);
    EXPECT_EQ (panel.midiOutBox->getText(), "");
    EXPECT_EQ (panel.midiOutput, nullptr);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
}

TEST_F (Discovery, NameAloneDoesNotMakeACandidate)
{
    SilentPorts ports ("DFU-MIDI", "port-7");
    RecordingPanel panel;

    EXPECT_EQ (panel.midiInBox->getSelectedItemIndex(), -1);
    EXPECT_EQ (panel.midiInput, nullptr);
}

TEST_F (Discovery, ChoosingTheOpenEntryDoesNothing)
{
    SimulatedDevice device;
    RecordingPanel panel;
    pumpFor (50);
    panel.progress = 0.5;
    const auto requests = identityRequestsTo (device);
    const auto* openInput = panel.midiInput.get();

    panel.midiInBox->setSelectedItemIndex (0);
    panel.midiInBox->setSelectedItemIndex (1);
    panel.midiInBox->setSelectedItemIndex (0); // back where it was: no change to notify
    pumpFor (100);

    EXPECT_EQ (panel.midiInput.get(), openInput);
    EXPECT_EQ (identityRequestsTo (device), requests);
    EXPECT_EQ (panel.progress, 0.5);
}

TEST_F (Discovery, ChoosingAnotherInputReopensBothPortsAndAsks)
{
    SimulatedDevice device;
    SimulatedDevice other (simAt ("second DFU-MIDI"));
    RecordingPanel panel;
    pumpFor (50);
    ASSERT_EQ (panel.midiInput->getIdentifier(), device.getSettings().inputIdentifier);
    panel.progress = 0.5;

    panel.midiInBox->setSelectedItemIndex (1);
    ASSERT_TRUE (pumpUntil ([&] { return panel.inputIndex == 1; }));

    EXPECT_EQ (panel.midiInput->getIdentifier(), other.getSettings().inputIdentifier);
    EXPECT_EQ (panel.midiOutput->getIdentifier(), device.getSettings().outputIdentifier);
    EXPECT_EQ (panel.progress, 0.0);
    EXPECT_EQ (identityRequestsTo (device), 3); // asked through the output, answered to the other input
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
}

// An entry chosen after its port was unplugged opens nothing, least of all
// the port now at its position: the status line says it is gone.
TEST_F (Discovery, EntryWhosePortVanishedSaysSoInsteadOfOpeningAnother)
{
    SimulatedDevice device;
    auto second = std::make_unique<SilentPorts> ("Second", "second-1");
    RecordingPanel panel;
    pumpFor (50);
    ASSERT_EQ (panel.midiInBox->getItemText (1), "Second");

    second.reset();
    SilentPorts third ("Third", "third-1"); // listed where Second was
    // Handled at once: the watch's next tick reopens the device, whose input
    // is no longer open, and must not come between.
    panel.midiInBox->setSelectedItemIndex (1, juce::sendNotificationSync);
    ASSERT_EQ (panel.inputIndex, 1);

    EXPECT_EQ (panel.midiInput, nullptr);
    EXPECT_EQ (panel.statusEditor->getText(), "MIDI input \"Second\" is no longer listed: it was unplugged. Press \"refresh\" or run again to list the ports anew.");
    EXPECT_EQ (panel.midiOutput->getIdentifier(), device.getSettings().outputIdentifier);
}

TEST_F (Discovery, VanishedTargetAtTheTopOfBothListsLeavesThePortsClosed)
{
    auto device = std::make_unique<SimulatedDevice>();
    SilentPorts keyboard ("Keyboard", "keyboard-1");
    RecordingPanel panel;
    pumpFor (50);
    ASSERT_TRUE (panel.deviceWatchArmed);
    ASSERT_EQ (panel.inputIndex, 0);

    device.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.deviceWatchArmed; }, 3000));
    pumpFor (100);

    EXPECT_EQ (panel.midiInBox->getNumItems(), 1);
    EXPECT_EQ (panel.midiInBox->getText(), "Keyboard");
    EXPECT_EQ (panel.midiOutBox->getText(), "Keyboard");
    EXPECT_EQ (panel.midiInput, nullptr);
    EXPECT_EQ (panel.midiOutput, nullptr);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
    EXPECT_EQ (keyboard.received.load(), 0);
}

TEST_F (Discovery, VanishedTargetFurtherDownReopensTheFirstEntries)
{
    SilentPorts piano ("Piano", "piano"), drums ("Drums", "drums");
    auto device = std::make_unique<SimulatedDevice>();
    RecordingPanel panel;
    pumpFor (50);
    ASSERT_EQ (panel.inputIndex, 2);

    device.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.deviceWatchArmed; }, 3000));
    ASSERT_TRUE (pumpUntil ([&] { return panel.inputIndex == 0 && panel.outputIndex == 0; }, 3000));
    pumpFor (100);

    ASSERT_NE (panel.midiInput, nullptr);
    EXPECT_EQ (panel.midiInput->getIdentifier(), "piano");
    EXPECT_EQ (panel.midiOutput->getIdentifier(), "piano");
    EXPECT_GE (piano.received.load(), 1); // the handshake went out through the reopened output
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
}

TEST_F (Discovery, PresenceCheckWaitsWhileAnUpdateRuns)
{
    auto device = std::make_unique<SimulatedDevice>();
    RecordingPanel panel;
    pumpFor (50);
    ASSERT_TRUE (panel.deviceWatchArmed);

    panel.setUpdating (1);
    device.reset();
    pumpFor (1200);
    EXPECT_TRUE (panel.deviceWatchArmed);
    EXPECT_NE (panel.midiOutput, nullptr);

    panel.setUpdating (0);
    EXPECT_TRUE (pumpUntil ([&] { return ! panel.deviceWatchArmed; }, 3000));
    EXPECT_EQ (panel.midiOutput, nullptr);
}

// A port that another program holds is listed but cannot be opened: the
// status line names it and says how to go on; refresh opens it once it is free.
TEST_F (Discovery, PortHeldElsewhereIsNamedInTheStatusLine)
{
    SimulatedDevice device;

    struct Held
    {
        explicit Held (juce::String id)
            : identifier (id)
        {
            VirtualMidiPorts::setHeldElsewhere (identifier, true);
        }
        ~Held() { release(); }
        void release() { VirtualMidiPorts::setHeldElsewhere (identifier, false); }
        const juce::String identifier;
    } held (device.getSettings().outputIdentifier);

    RecordingPanel panel;

    EXPECT_EQ (panel.midiOutput, nullptr);
    EXPECT_NE (panel.midiInput, nullptr);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");
    EXPECT_EQ (panel.statusEditor->getText(), "Cannot open MIDI output \"Tonflasher Simulator DFU-MIDI\" (the system says only that it failed): "
                                              "another program (a DAW, an editor) may hold it. Close that program, then press \"refresh\" or run again.");

    held.release();
    panel.refreshButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }));
    EXPECT_NE (panel.midiOutput, nullptr);
    EXPECT_EQ (panel.statusEditor->getText(), "");
}

//==============================================================================
// The watch finds a device plugged in while none is found, once per change of
// the port lists, never while an update runs, and leaves a port the user chose
// by hand alone while it is listed.
namespace
{
bool waitForTicks (RecordingPanel& panel, int ticks)
{
    const auto until = panel.watchTicks + ticks;
    return pumpUntil ([&] { return panel.watchTicks >= until; }, 10000);
}
} // namespace

TEST_F (Discovery, DevicePluggedInLaterIsFound)
{
    RecordingPanel panel;
    ASSERT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");

    SimulatedDevice device;
    ASSERT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }, 5000));

    EXPECT_TRUE (panel.deviceWatchArmed);
    EXPECT_EQ (panel.midiInput->getIdentifier(), device.getSettings().inputIdentifier);
    EXPECT_EQ (panel.midiInBox->getText(), device.getSettings().inputName);
    EXPECT_EQ (identityRequestsTo (device), 1);
}

TEST_F (Discovery, DeviceUnpluggedAndPluggedInAgainIsFound)
{
    SilentPorts keyboard ("Keyboard", "keyboard-1");
    auto device = std::make_unique<SimulatedDevice>();
    RecordingPanel panel;
    ASSERT_TRUE (panel.deviceWatchArmed);

    device.reset();
    ASSERT_TRUE (pumpUntil ([&] { return ! panel.deviceWatchArmed; }, 3000));

    device = std::make_unique<SimulatedDevice>();
    ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));

    EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
    EXPECT_EQ (panel.midiOutput->getIdentifier(), device->getSettings().outputIdentifier);
    EXPECT_EQ (panel.midiInBox->getText(), device->getSettings().inputName);
}

// A device that enumerates while it is still starting answers only later: it
// is asked again with growing pauses (0.5, 1, 2 s: the fourth ask is answered).
TEST_F (Discovery, DeviceThatAnswersLateIsFound)
{
    RecordingPanel panel;
    ASSERT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");

    SimulatedDevice device;
    SimulatedDevice::Faults starting;
    starting.unansweredIdentityRequests = 3;
    device.setFaults (starting);

    ASSERT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }, 15000));
    EXPECT_TRUE (panel.deviceWatchArmed);
    EXPECT_EQ (identityRequestsTo (device), 4);

    const auto received = device.getReceived();
    std::vector<double> pauses;

    for (size_t i = 1; i < received.size(); ++i)
        pauses.push_back (received[i].arrivedMs - received[i - 1].arrivedMs);

    ASSERT_EQ (pauses.size(), 3u);
    EXPECT_GE (pauses[0], 450.0);
    EXPECT_GT (pauses[2], pauses[0] + 500.0);
}

// A candidate that never answers is asked again until the window after it
// appeared has passed, then left alone until the port lists change.
TEST_F (Discovery, SilentCandidateIsAskedAgainForAWhileThenLeftAlone)
{
    RecordingPanel panel;
    panel.candidateRetries.schedule = { 100.0, 400.0, 1500.0 };
    SilentPorts ports ("Update port", "x DFU-MIDI");
    ASSERT_TRUE (pumpUntil ([&] { return ports.received.load() > 0; }, 5000));
    ASSERT_TRUE (pumpUntil ([&] { return panel.candidateRetries.waiting().isEmpty(); }, 10000));

    const auto asked = ports.received.load();
    EXPECT_GE (asked, 3);
    ASSERT_TRUE (waitForTicks (panel, 4));
    EXPECT_EQ (ports.received.load(), asked);
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "No target device detected!");

    // A change of the lists brings a new candidate, asked at once.
    SilentPorts other ("Update port 2", "y DFU-MIDI");
    EXPECT_TRUE (pumpUntil ([&] { return other.received.load() > 0; }, 5000));
}

// A device still starting beside a candidate that never answers, plugged in
// together or the silent one a moment later: each is asked in turn, and the
// device is found once it answers.
TEST_F (Discovery, LateDeviceBesideASilentCandidateIsFound)
{
    for (const bool together : { true, false })
    {
        RecordingPanel panel;
        panel.candidateRetries.schedule = { 200.0, 800.0, 8000.0 };
        std::unique_ptr<SilentPorts> silent;

        if (together)
            silent = std::make_unique<SilentPorts> ("Update port", "a DFU-MIDI"); // listed first

        SimulatedDevice device (simAt ("b DFU-MIDI"));
        SimulatedDevice::Faults starting;
        starting.unansweredIdentityRequests = 2;
        device.setFaults (starting);

        if (! together)
        {
            ASSERT_TRUE (pumpUntil ([&] { return identityRequestsTo (device) == 1; }, 5000));
            silent = std::make_unique<SilentPorts> ("Update port", "a DFU-MIDI");
        }

        EXPECT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }, 15000)) << together;
        EXPECT_EQ (identityRequestsTo (device), 3) << together;
        EXPECT_GE (silent->received.load(), 1) << together;
    }
}

// Beside a silent candidate listed first: a second unit of the same product
// (its ports named alike), or a device whose input and output are named
// apart, is asked through its own two ports and found.
TEST_F (Discovery, DeviceBesideASilentOneIsAskedThroughItsOwnPorts)
{
    for (const bool sameProduct : { true, false })
    {
        RecordingPanel panel;
        SimulatedDevice::Settings settings = simAt ("b DFU-MIDI");
        const auto silentName = sameProduct ? settings.inputName : juce::String ("A DFU-MIDI");

        if (! sameProduct)
        {
            settings.inputName = "X DFU-MIDI In";
            settings.outputName = "X DFU-MIDI Out";
        }

        SilentPorts silent (silentName, "a DFU-MIDI"); // listed first
        SimulatedDevice device (settings);

        EXPECT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }, 10000)) << sameProduct;
    }
}

// A device plugged in while the watch asks other new candidates is new to
// its next tick, and asked.
TEST_F (Discovery, DevicePluggedInWhileOthersAreAskedIsAsked)
{
    RecordingPanel panel;
    std::unique_ptr<SimulatedDevice> device;
    std::atomic<bool> plugged { false }, giveUp { false };
    SilentPorts first ("First DFU-MIDI", "a DFU-MIDI"), second ("Second DFU-MIDI", "b DFU-MIDI");

    // Plugged in by another thread while the message thread waits for an
    // answer; `device` is this thread's again once the plugger has been joined.
    std::thread plugger ([&] {
        while (first.received.load() + second.received.load() == 0 && ! giveUp)
            juce::Thread::sleep (1);

        if (! giveUp)
        {
            device = std::make_unique<SimulatedDevice> (simAt ("c DFU-MIDI"));
            plugged = true;
        }
    });
    const bool pluggedWhileAsked = pumpUntil ([&] { return plugged.load(); }, 10000);
    giveUp = true;
    plugger.join();
    ASSERT_TRUE (pluggedWhileAsked);

    EXPECT_TRUE (pumpUntil ([&] { return panel.targetDeviceEditor->getText() == "SyrnaveltSIM1"; }, 10000));
}

// A port chosen by hand ends the asking of candidates that did not answer:
// once it has gone they are not asked again, their time long past.
TEST_F (Discovery, PortChosenByHandEndsTheRetries)
{
    auto keyboard = std::make_unique<SilentPorts> ("Keyboard", "keyboard-1");
    RecordingPanel panel;
    panel.candidateRetries.schedule = { 100.0, 400.0, 1500.0 };
    SilentPorts ports ("Update port", "x DFU-MIDI");
    ASSERT_TRUE (pumpUntil ([&] { return ports.received.load() > 0; }, 5000));

    panel.midiInBox->setSelectedItemIndex (0, juce::sendNotificationSync);
    ASSERT_EQ (panel.midiInput->getIdentifier(), "keyboard-1");
    const auto asked = ports.received.load();
    ASSERT_TRUE (waitForTicks (panel, 4)); // past the candidate's time

    keyboard.reset();
    ASSERT_TRUE (waitForTicks (panel, 4));
    EXPECT_EQ (ports.received.load(), asked);
}

// The missing MIDI service is said when the device has gone, but never over
// the line that says how the update ended.
TEST_F (Discovery, UpdateLineStaysWhenTheDeviceVanishes)
{
    if (MidiPorts::platformServiceProblem().isEmpty())
        GTEST_SKIP() << "this machine has the platform's MIDI service";

    SimulatedDevice device;
    SimulatedDevice::Faults vanishing;
    vanishing.vanishAt = 3;
    device.setFaults (vanishing);
    RecordingPanel panel;
    ASSERT_TRUE (panel.deviceWatchArmed);
    TempFile file (randomBytes (1000));
    panel.filesDropped ({ file.path() }, 0, 0);
    panel.startUpdateButton->triggerClick();
    ASSERT_TRUE (pumpUntil ([&] { return panel.lastUpdateResult != MIDI_DFU::UpdateResult::notRun && ! panel.isUpdateRunning(); }, 20000));
    const auto line = panel.statusEditor->getText();
    ASSERT_TRUE (line.startsWith ("Update Fail,time out!  Address:0x80080")) << line;

    ASSERT_TRUE (pumpUntil ([&] { return ! panel.deviceWatchArmed; }, 5000));
    ASSERT_TRUE (waitForTicks (panel, 3));
    EXPECT_EQ (panel.statusEditor->getText(), line);
}

// A missing MIDI service said at start-up goes when a device answers, and is
// said again once the device has gone.
TEST_F (Discovery, MissingMidiServiceIsSaidAgainAfterADeviceCameAndWent)
{
    const auto problem = MidiPorts::platformServiceProblem();

    if (problem.isEmpty())
        GTEST_SKIP() << "this machine has the platform's MIDI service";

    RecordingPanel panel;
    ASSERT_EQ (panel.statusEditor->getText(), problem);

    auto device = std::make_unique<SimulatedDevice>();
    ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));
    ASSERT_EQ (panel.statusEditor->getText(), "");

    device.reset();
    EXPECT_TRUE (pumpUntil ([&] { return panel.statusEditor->getText() == problem; }, 5000)) << panel.statusEditor->getText();
}

TEST_F (Discovery, NothingIsSearchedWhileAnUpdateRuns)
{
    RecordingPanel panel;
    panel.setUpdating (1);

    SimulatedDevice device;
    ASSERT_TRUE (waitForTicks (panel, 3));
    EXPECT_EQ (identityRequestsTo (device), 0);
    EXPECT_EQ (panel.midiInput, nullptr);

    panel.setUpdating (0);
    EXPECT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));
}

TEST_F (Discovery, PortChosenByHandStaysWhileListed)
{
    SilentPorts piano ("Piano", "piano");
    auto keyboard = std::make_unique<SilentPorts> ("Keyboard", "keyboard-1");
    RecordingPanel panel;
    panel.midiInBox->setSelectedItemIndex (1);
    panel.midiOutBox->setSelectedItemIndex (1);
    ASSERT_TRUE (pumpUntil ([&] { return panel.inputIndex == 1 && panel.outputIndex == 1 && panel.midiOutput != nullptr; }));
    ASSERT_EQ (panel.midiInput->getIdentifier(), "keyboard-1");

    SimulatedDevice device;
    ASSERT_TRUE (waitForTicks (panel, 3));
    EXPECT_EQ (panel.midiInput->getIdentifier(), "keyboard-1");
    EXPECT_EQ (panel.midiOutput->getIdentifier(), "keyboard-1");
    EXPECT_EQ (identityRequestsTo (device), 0);

    // Once the chosen port has gone, the device plugged in meanwhile is found.
    keyboard.reset();
    ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));
    EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
}

// Without the platform's MIDI service the status line says so once, at start-up:
// the watch's ticks, each of which makes the platform library report again,
// do not say it again over what the user has done since.
TEST_F (Discovery, MissingMidiServiceIsSaidOnce)
{
    if (MidiPorts::platformServiceProblem().isEmpty())
        GTEST_SKIP() << "this machine has the platform's MIDI service";

    RecordingPanel panel;
    ASSERT_EQ (panel.statusEditor->getText(), MidiPorts::platformServiceProblem());

    panel.statusEditor->setText ("File is not exists", true);
    const auto reports = MidiPorts::platformDiagnosticCount();
    ASSERT_TRUE (waitForTicks (panel, 3));

    EXPECT_GT (MidiPorts::platformDiagnosticCount(), reports);
    EXPECT_EQ (panel.statusEditor->getText(), "File is not exists");

    // Nor does a search of the watch's own, for a candidate that does not answer.
    SilentPorts ports ("Update port", "x DFU-MIDI");
    ASSERT_TRUE (pumpUntil ([&] { return ports.received.load() > 0; }, 5000));
    EXPECT_EQ (panel.statusEditor->getText(), "File is not exists");
}

// A device found through ports of the program's own (the demo's simulated
// one) needs no MIDI service: its absence is not said while the device is there.
TEST_F (Discovery, MissingMidiServiceIsNotSaidWhileADeviceIsFound)
{
    if (MidiPorts::platformServiceProblem().isEmpty())
        GTEST_SKIP() << "this machine has the platform's MIDI service";

    // Found at start-up's first ask, or only at its second (a device still
    // starting, or a machine so busy the first answer came too late).
    for (const int unanswered : { 0, 1 })
    {
        SimulatedDevice device;
        SimulatedDevice::Faults faults;
        faults.unansweredIdentityRequests = unanswered;
        device.setFaults (faults);
        RecordingPanel panel;
        ASSERT_TRUE (panel.deviceWatchArmed);
        ASSERT_TRUE (waitForTicks (panel, 3));

        EXPECT_EQ (panel.statusEditor->getText(), "") << unanswered;
    }
}

// Plugged in again between two ticks, or while an update ran, the device is
// listed under new identifiers before the watch sees it gone: it is asked
// all the same, once the update has ended.
TEST_F (Discovery, DevicePluggedInAgainUnnoticedIsFound)
{
    for (const bool duringAnUpdate : { false, true })
    {
        SilentPorts keyboard ("Keyboard", "keyboard-1");
        auto device = std::make_unique<SimulatedDevice> (simAt ("a DFU-MIDI"));
        RecordingPanel panel;
        ASSERT_TRUE (panel.deviceWatchArmed);

        if (duringAnUpdate)
            panel.setUpdating (1);

        device = std::make_unique<SimulatedDevice> (simAt ("b DFU-MIDI")); // no tick between the two
        ASSERT_TRUE (waitForTicks (panel, 1));

        if (duringAnUpdate)
            panel.setUpdating (0);

        ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed && panel.midiInput != nullptr && panel.midiInput->getIdentifier() == "b DFU-MIDI:in"; }, 5000)) << duringAnUpdate;
        EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
    }
}

// A device plugged in behind a listed candidate that does not answer (an
// ordinary interface named "MIDI") is the one asked.
TEST_F (Discovery, NewCandidateIsAskedBeforeOnesThatDidNotAnswer)
{
    SilentPorts interface ("USB MIDI Interface", "USB MIDI Interface 1");
    RecordingPanel panel;
    const auto askedBefore = interface.received.load();

    SimulatedDevice device (simAt ("z DFU-MIDI"));
    ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));

    EXPECT_EQ (panel.midiInput->getIdentifier(), "z DFU-MIDI:in");
    EXPECT_EQ (interface.received.load(), askedBefore);
}

// A port whose name matches no pattern, the only one listed: chosen by hand, it is opened and asked.
TEST_F (Discovery, OnlyPortChosenByHandIsOpened)
{
    auto settings = simAt ("synth");
    settings.inputName = settings.outputName = "Synth";
    SimulatedDevice device (settings);
    RecordingPanel panel;
    ASSERT_EQ (panel.midiInput, nullptr);

    panel.midiInBox->setSelectedItemIndex (0);
    panel.midiOutBox->setSelectedItemIndex (0);
    ASSERT_TRUE (pumpUntil ([&] { return panel.deviceWatchArmed; }, 5000));

    EXPECT_EQ (panel.targetDeviceEditor->getText(), "SyrnaveltSIM1");
}

// A port's name is shown without its control characters, in a box and in the status line.
TEST_F (Discovery, PortNamesAreShownPrintable)
{
    const juce::String name ("Evil\nDFU-MIDI\x1b[31m\r\t");
    SilentPorts ports (name, "evil DFU-MIDI");
    VirtualMidiPorts::setHeldElsewhere ("evil DFU-MIDI", true);
    RecordingPanel panel;
    VirtualMidiPorts::setHeldElsewhere ("evil DFU-MIDI", false);

    EXPECT_EQ (panel.midiInBox->getItemText (0), "Evil?DFU-MIDI?[31m??");
    EXPECT_TRUE (panel.statusEditor->getText().contains ("\"Evil  DFU-MIDI?[31m??\"")) << panel.statusEditor->getText();
    EXPECT_FALSE (panel.statusEditor->getText().containsAnyOf ("\n\r\t\x1b"));
}
