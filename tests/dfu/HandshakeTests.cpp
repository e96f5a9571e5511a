/*
 * Runs the engine's handshake against a simulated device and checks its return code, 0 for an
 * answer and -1 for a timeout, together with the texts the recorder collected. Ports are opened
 * one at a time or not at all, and the device's reply is delayed past the wait, to show what each
 * failure leaves behind. Two further tests stand apart from the handshake: one counts the engine's
 * clock ticks while the message loop runs, the other turns identity bytes into a display name
 * directly.
 */
#include "sim/SimulatedDevice.h"
#include "support/MessageLoop.h"
#include "support/Ports.h"
#include "support/Recorder.h"

#include <gtest/gtest.h>

namespace
{
struct NameCase
{
    // All eleven bytes the device answers with; the engine must hold the same ones afterwards.
    SimulatedDevice::Identity identity;
    const char* expectedName;
};

// Lets gtest show a failing case by its expected name instead of a raw dump of its bytes.
void PrintTo (const NameCase& c, std::ostream* os) { *os << c.expectedName; }

class HandshakeNames : public testing::TestWithParam<NameCase>
{};

SimulatedDevice::Settings withIdentity (const SimulatedDevice::Identity& identity)
{
    SimulatedDevice::Settings s;
    s.identity = identity;
    return s;
}

// Gives the wall time of the call in milliseconds, as a double, so it can be compared directly
// with a timeout.
double timeOf (const std::function<void()>& f)
{
    const auto start = juce::Time::getMillisecondCounterHiRes();
    f();
    return juce::Time::getMillisecondCounterHiRes() - start;
}
} // namespace

TEST_P (HandshakeNames, DeviceAnswersAndIsNamed)
{
    SimulatedDevice device (withIdentity (GetParam().identity));
    Recorder recorder;
    ListenedEngine engine { recorder };
    openPorts (engine, device.getSettings().inputIdentifier, device.getSettings().outputIdentifier);

    EXPECT_EQ (engine.detectTargetDevice (300), 0);
    EXPECT_EQ (recorder.targetDeviceTexts(), juce::StringArray (GetParam().expectedName));

    // The raw identity must survive the handshake untouched, including bytes after a zero that the
    // name leaves out.
    for (int i = 0; i < 11; ++i)
        EXPECT_EQ (engine.deviceIdentity[i].load(), GetParam().identity[(size_t) i]);
}

// The name stops at the first zero, so 41 00 ... gives "A". An identity starting 00 11 22 33 44 55
// 66 is named "Syrnavelt" plus its last four bytes under the same rule: 41 42 00 44 adds "AB" and
// drops the 44.
INSTANTIATE_TEST_SUITE_P (DisplayNameRules, HandshakeNames, testing::Values (NameCase { { 0x41, 0x42, 0x43, 0x44, 0x45, 0x46, 0x47, 0x48, 0x49, 0x4a, 0x4b }, "ABCDEFGHIJK" }, NameCase { { 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0 }, "A" }, NameCase { { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x43, 0x44 }, "SyrnaveltABCD" }, NameCase { { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x41, 0x42, 0x00, 0x44 }, "SyrnaveltAB" }, NameCase { { 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x00, 0x00, 0x00, 0x00 }, "Syrnavelt" }));

TEST (Handshake, NoPortsOpenTimesOut)
{
    Recorder recorder;
    ListenedEngine engine { recorder };
    int result = 0;

    const auto elapsed = timeOf ([&] { result = engine.detectTargetDevice (300); });

    EXPECT_EQ (result, -1);
    // The full wait is spent even with no port open. The lower bound allows 10 ms of timer slack
    // under the 300 ms, and the upper one is wide so a busy machine still passes.
    EXPECT_GE (elapsed, 290.0);
    EXPECT_LT (elapsed, 3000.0);
    EXPECT_EQ (recorder.targetDeviceTexts(), juce::StringArray ("No target device detected!"));
}

TEST (Handshake, NoOutputOpenSendsNothingAndTimesOut)
{
    SimulatedDevice device;
    Recorder recorder;
    ListenedEngine engine { recorder };
    engine.openInputDevice (inputIndexOf (device.getSettings().inputIdentifier));
    ASSERT_NE (engine.midiInput, nullptr);

    EXPECT_EQ (engine.detectTargetDevice (300), -1);
    EXPECT_TRUE (device.getReceived().empty());
    EXPECT_EQ (recorder.targetDeviceTexts(), juce::StringArray ("No target device detected!"));
}

// The request does reach the device here, so the timeout comes from the missing return path alone.
// Exactly one request is expected: the engine does not repeat it while it waits.
TEST (Handshake, NoInputOpenMissesTheAnswer)
{
    SimulatedDevice device;
    Recorder recorder;
    ListenedEngine engine { recorder };
    engine.openOutputDevice (outputIndexOf (device.getSettings().outputIdentifier));
    ASSERT_NE (engine.midiOutput, nullptr);

    EXPECT_EQ (engine.detectTargetDevice (300), -1);
    ASSERT_EQ (device.getReceived().size(), 1u);
    EXPECT_EQ (device.getReceived()[0].kind, SimulatedDevice::Kind::identityRequest);
    EXPECT_EQ (recorder.targetDeviceTexts(), juce::StringArray ("No target device detected!"));
}

TEST (Handshake, LateAnswerAfterTheTimeOutIsNotTaken)
{
    SimulatedDevice::Settings settings;
    // The reply comes 400 ms after the request, well past the 100 ms wait below.
    settings.replyLatencyMs = 400;
    SimulatedDevice device (settings);
    Recorder recorder;
    ListenedEngine engine { recorder };
    openPorts (engine, settings.inputIdentifier, settings.outputIdentifier);

    EXPECT_EQ (engine.detectTargetDevice (100), -1);
}

TEST (Handshake, ClocksTickEveryHundredMilliseconds)
{
    Recorder recorder;
    ListenedEngine engine { recorder };
    engine.elapsedTicks = 0;
    engine.waitTicks = 0;

    // The ticks are counted while this thread runs the message loop. At one per 100 ms, 1050 ms
    // gives about ten; the bounds of 5 and 12 leave room for a loaded machine.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (1050);

    EXPECT_GE (engine.elapsedTicks.load(), 5);
    EXPECT_LE (engine.elapsedTicks.load(), 12);
    // Both counters start from zero and must advance together when no update is running.
    EXPECT_EQ (engine.waitTicks.load(), engine.elapsedTicks.load());
}

TEST (Handshake, LateAnswerDoesNotSpoilTheNextHandshake)
{
    SimulatedDevice::Settings settings;
    settings.replyLatencyMs = 400;
    SimulatedDevice device (settings);
    Recorder recorder;
    ListenedEngine engine { recorder };
    openPorts (engine, settings.inputIdentifier, settings.outputIdentifier);

    ASSERT_EQ (engine.detectTargetDevice (300), -1);

    // The late answer arrives after its waiter gave up: its identity is kept,
    // and it must leave nothing behind for the next handshake to take.
    ASSERT_TRUE (pumpUntil ([&] { return engine.deviceIdentity[1].load() == settings.identity[1]; }, 5000));
    // With the delays gone, the device can answer the second request inside its 300 ms.
    device.setTiming (0.0, 0.0, 0.0);

    EXPECT_EQ (engine.detectTargetDevice (300), 0);
    // One text per handshake, in order: the late answer must not add a text of its own.
    EXPECT_EQ (recorder.targetDeviceTexts(), juce::StringArray ({ "No target device detected!", "SyrnaveltSIM1" }));
}

// The name a device answers with is shown as it may be shown anywhere: up to
// a zero, as ever, and any other control character as "?", so never a line
// feed or an escape.
TEST (DisplayName, IsMadeOfTheIdentityBytesPrintably)
{
    // The last two rows begin with a zero byte, so the known prefix has to be recognised before
    // the stop-at-zero rule applies, or their names would be empty. 0x7f counts as a control
    // character just like those below 0x20.
    const std::pair<std::vector<juce::uint8>, const char*> cases[] = {
        // clang-format off
        { { 'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K' },      "ABCDEFGHIJK" },
        { { 'D', 'F', 'U', 0, 0, 0, 0, 0, 0, 0, 0 },                      "DFU" },
        { { 'S', 'A', 'F', 'E', 0, 'E', 'V', 'I', 'L', '!', '!' },        "SAFE" },
        { { 'A', 0x0a, 'u', 'n', 'i', 't', ' ', '9', ':', 0x1b, '[' },    "A?unit 9:?[" },
        { { 'D', 'E', 'L', 0x7f, 'X', 'X', 'X', 'X', 'X', 'X', 'X' },     "DEL?XXXXXXX" },
        { { 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 'S', 'I', 'M', '1' },  "SyrnaveltSIM1" },
        { { 0, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 'V', 0x0d, '2', 0x1b }, "SyrnaveltV?2?" },
        // clang-format on
    };

    // Only a pointer is passed, with no length, which is why each row spells out all eleven bytes.
    for (auto& [identity, name] : cases)
        EXPECT_EQ (MIDI_DFU::displayNameFor (identity.data()), name) << name;
}
