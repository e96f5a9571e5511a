/*
 * Drives the simulated device through its virtual MIDI ports and checks its replies, its stored
 * flash and its record of refusals. Tests build raw SysEx messages with header() and data(), send
 * them with exchange(), and compare the code of the next real reply. Replies arrive through the
 * input callback and are shared with the test under a lock. A header announces a block and must be
 * accepted before data for it; data then has to follow on without gap or overlap. The fault tests
 * depend on the order of sending, because faults are scripted by message number.
 */
#include "midi/MidiPorts.h"
#include "sim/SimulatedDevice.h"
#include "support/WireCapture.h"

#include <gtest/gtest.h>

#include <mutex>

using Bytes = std::vector<juce::uint8>;

namespace
{
// Messages built here by hand, independently of the engine's encoder.
const Bytes deviceHeader { 0x00, 0x11, 0x22, 0x44, 0x55, 0x66 };

// Picks the checksum that brings the body's sum to a multiple of 128. For data (0, { 1 }) the body
// sums to 307, 307 % 128 is 51, and the checksum is 77. The outer % 128 turns 128 into 0, since
// 128 would not fit in seven bits.
Bytes framed (Bytes body, bool withChecksum = true)
{
    if (withChecksum)
    {
        unsigned sum = 0;

        for (auto b : body)
            sum += b;

        body.push_back ((juce::uint8) ((128 - sum % 128) % 128));
    }

    body.insert (body.begin(), 0xf0);
    body.push_back (0xf7);
    return body;
}

// Splits the low 28 bits into four 7-bit bytes, highest first: 0x80000 becomes 00 20 00 00. The
// top four bits of v are lost.
void append28 (Bytes& b, juce::uint32 v)
{
    for (int shift : { 21, 14, 7, 0 })
        b.push_back ((juce::uint8) ((v >> shift) & 0x7f));
}

// Comes to 18 bytes once framed, the length the timing test counts on.
Bytes header (juce::uint32 address, juce::uint32 words)
{
    Bytes body (deviceHeader);
    body.push_back (0x04);
    append28 (body, address);
    append28 (body, words);
    return framed (body);
}

// Each word takes three bytes of 2, 7 and 7 bits: 0xbeef becomes 02 7d 6f. The framed message is
// 14 + 3n bytes, so 17 for one word and 398 for 128.
Bytes data (juce::uint32 address, const std::vector<juce::uint16>& words)
{
    Bytes body (deviceHeader);
    body.push_back (0x00);
    append28 (body, address);

    for (auto w : words)
    {
        body.push_back ((juce::uint8) (w >> 14));
        body.push_back ((juce::uint8) ((w >> 7) & 0x7f));
        body.push_back ((juce::uint8) (w & 0x7f));
    }

    return framed (body);
}

/** Talks to the simulated device over its virtual ports and collects its replies. */
class SimulatedDeviceTest : public testing::Test,
                            public juce::MidiInputCallback
{
protected:
    SimulatedDeviceTest() { connect(); }
    ~SimulatedDeviceTest() override
    {
        // The callback uses replies and lock, which are declared after input and so destroyed
        // before it; stopping here keeps it from running on dead members.
        if (input != nullptr) input->stop();
    }

    // Kept out of the constructor because ASSERT_NE returns from its function, which a constructor
    // does not allow.
    void connect()
    {
        output = MidiPorts::openOutput (device->getSettings().outputIdentifier);
        input = MidiPorts::openInput (device->getSettings().inputIdentifier, this);
        ASSERT_NE (output, nullptr);
        ASSERT_NE (input, nullptr);
        input->start();
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        const std::lock_guard<std::mutex> sl (lock);
        replies.push_back (bytesOf (m));
    }

    static bool isReply (const Bytes& r)
    {
        // A device reply is F0, the six header bytes, a code at index 7 and F7. Noise fails both
        // tests, so exchange() passes over it.
        return (r.size() == 9 && Bytes (r.begin() + 1, r.begin() + 7) == deviceHeader) || (r.size() == 17 && r[1] == 0x7e && r[2] == 0x7f && r[3] == 0x06 && r[4] == 0x02);
    }

    // Sends one message and returns the code of the reply that follows (0x117 for an
    // identity reply), or -1 when none comes within timeoutMs. Other traffic is skipped.
    int exchange (const Bytes& message, int timeoutMs = 1000)
    {
        // Counted before sending, so that a reply arriving at once is not missed and earlier
        // replies are not taken for this one.
        auto seen = replyCount();
        output->sendMessageNow (juce::MidiMessage (message.data(), (int) message.size()));
        const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) timeoutMs;

        for (;;)
        {
            {
                const std::lock_guard<std::mutex> sl (lock);

                // An identity reply returns 0x111, above any one-byte code. seen keeps its place
                // between polls, and the lock is released before the sleep so the callback can add
                // replies.
                for (; seen < replies.size(); ++seen)
                    if (isReply (replies[seen]))
                        return replies[seen].size() == 9 ? replies[seen][7] : 0x100 + 17;
            }

            if (juce::Time::getMillisecondCounter() > deadline)
                return -1;

            juce::Thread::sleep (1);
        }
    }

    size_t replyCount() const
    {
        const std::lock_guard<std::mutex> sl (lock);
        return replies.size();
    }

    // Declared before the ports, so it is destroyed after them.
    std::unique_ptr<SimulatedDevice> device = std::make_unique<SimulatedDevice>();
    std::unique_ptr<MidiOutputPort> output;
    std::unique_ptr<MidiInputPort> input;
    mutable std::mutex lock;
    std::vector<Bytes> replies;
};
} // namespace

TEST_F (SimulatedDeviceTest, AnswersTheIdentityRequestWithItsIdentity)
{
    EXPECT_EQ (exchange ({ 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 }), 0x100 + 17);

    const Bytes expected { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x53, 0x49, 0x4d, 0x31, 0xf7 };
    EXPECT_EQ (replies.back(), expected);
    EXPECT_EQ (device->getMessageCount(), 0); // identity requests are not numbered
}

TEST_F (SimulatedDeviceTest, StoresExactlyWhatItAccepts)
{
    ASSERT_EQ (exchange (header (0x80000, 5)), 0x05);
    EXPECT_EQ (exchange (data (0x80000, { 0xbeef, 0x1234 })), 0x05);
    EXPECT_EQ (exchange (data (0x80003, { 0x1111 })), 0x06); // gap
    EXPECT_EQ (exchange (data (0x80001, { 0x2222 })), 0x06); // overlap
    // Two words are stored, so the next address is 0x80002; these three fill the block up to
    // 0x80004.
    EXPECT_EQ (exchange (data (0x80002, { 0xffff, 0x0080, 0x4000 })), 0x05);
    EXPECT_EQ (exchange (data (0x80005, { 0x0001 })), 0x06); // beyond the announced length

    EXPECT_EQ (device->writtenWordCount(), 5u);
    const auto flash = device->readFlash (0x80000, 5);
    // Flash holds the low byte of each word first: 0xbeef reads back as ef be.
    const Bytes expected { 0xef, 0xbe, 0x34, 0x12, 0xff, 0xff, 0x80, 0x00, 0x00, 0x40 };
    EXPECT_EQ (Bytes ((const juce::uint8*) flash.getData(), (const juce::uint8*) flash.getData() + flash.getSize()), expected);
    EXPECT_EQ (device->writtenRunFrom (0x80000), 5u);
}

TEST_F (SimulatedDeviceTest, RefusesMalformedMessages)
{
    ASSERT_EQ (exchange (header (0, 100)), 0x05);

    auto badChecksum = data (0, { 0x1234 });
    badChecksum[badChecksum.size() - 2] ^= 0x01;

    auto wrongHeader = data (0, { 0x1234 });
    // The checksum is left as it was and no longer fits, yet the refusal expected is the header's:
    // that is reported first. The same goes for the high byte below.
    wrongHeader[3] = 0x23;

    auto highByte = data (0, { 0x1234 });
    highByte[13] = 0x83;

    auto wordTooWide = data (0, { 0x1234 });
    // 4 << 14 is 65536, one more than a word can hold. The sum grows by 4, so the checksum gains
    // 0x7c, which is -4 modulo 128, and only the range is wrong.
    wordTooWide[12] = 0x04;
    wordTooWide[wordTooWide.size() - 2] = (juce::uint8) ((wordTooWide[wordTooWide.size() - 2] + 0x7c) & 0x7f);

    auto wrongCommand = data (0, { 0x1234 });
    // Index 7 is the command. It rises by 2, and 0x7e takes 2 off the checksum modulo 128.
    wrongCommand[7] = 0x02;
    wrongCommand[wrongCommand.size() - 2] = (juce::uint8) ((wrongCommand[wrongCommand.size() - 2] + 0x7e) & 0x7f);

    for (const auto& m : { badChecksum, wrongHeader, highByte, wordTooWide, wrongCommand })
        EXPECT_EQ (exchange (m), 0x06);

    EXPECT_EQ (device->writtenWordCount(), 0u);
    const auto record = device->getReceived();
    // Entry 0 is the accepted header; the five refusals follow in the order sent.
    ASSERT_EQ (record.size(), 6u);
    EXPECT_EQ (record[1].refusal, "checksum");
    EXPECT_EQ (record[2].refusal, "device header");
    EXPECT_EQ (record[3].refusal, "byte above 0x7f");
    EXPECT_EQ (record[4].refusal, "word out of range");
    EXPECT_EQ (record[5].refusal, "command");
}

TEST_F (SimulatedDeviceTest, RefusesDataBeforeAnyHeader)
{
    EXPECT_EQ (exchange (data (0, { 1 })), 0x06);
    EXPECT_EQ (device->getReceived().back().refusal, "no block header");
}

TEST_F (SimulatedDeviceTest, NewHeaderErasesItsBlock)
{
    ASSERT_EQ (exchange (header (0x100, 2)), 0x05);
    ASSERT_EQ (exchange (data (0x100, { 7, 8 })), 0x05);
    ASSERT_EQ (exchange (header (0x100, 2)), 0x05);

    EXPECT_EQ (device->writtenWordCount(), 0u);
    EXPECT_EQ (exchange (data (0x100, { 9, 10 })), 0x05);
    EXPECT_EQ (device->writtenWordCount(), 2u);
}

TEST_F (SimulatedDeviceTest, ScriptedFaultsApplyByMessageNumber)
{
    SimulatedDevice::Faults faults;
    // The header is message 1. Faulted messages keep their numbers but store nothing, so the same
    // word at address 0 is still accepted as message 5.
    faults.refuse = { 2 };
    faults.abort = { { 3, 0x09 } };
    faults.silent = { 4 };
    device->setFaults (faults);

    EXPECT_EQ (exchange (header (0, 4)), 0x05);
    EXPECT_EQ (exchange (data (0, { 1 })), 0x06);
    EXPECT_EQ (exchange (data (0, { 1 })), 0x09);
    EXPECT_EQ (exchange (data (0, { 1 }), 300), -1);
    EXPECT_EQ (exchange (data (0, { 1 })), 0x05);

    EXPECT_EQ (device->getMessageCount(), 5);
    EXPECT_EQ (device->writtenWordCount(), 1u);
}

TEST_F (SimulatedDeviceTest, LateAndSlowRepliesTakeTheirTime)
{
    device->setTiming (20.0, 100.0, 3125.0);
    SimulatedDevice::Faults faults;
    faults.late = { { 2, 150.0 } };
    device->setFaults (faults);

    auto start = juce::Time::getMillisecondCounterHiRes();
    // 0x8001 words are 65538 bytes, two past 64 KiB, hence two erases of 100 ms.
    ASSERT_EQ (exchange (header (0, 0x8001)), 0x05); // two started 64 KiB blocks to erase
    const auto headerMs = juce::Time::getMillisecondCounterHiRes() - start;
    // 5.76 ms to send 18 bytes, 20 for the reply delay, 200 for erasing and 2.88 for the 9-byte
    // reply, less 1 ms of slack.
    EXPECT_GE (headerMs, 18 * 1000.0 / 3125 + 20 + 200 + 9 * 1000.0 / 3125 - 1);

    start = juce::Time::getMillisecondCounterHiRes();
    ASSERT_EQ (exchange (data (0, std::vector<juce::uint16> (128, 0x5555))), 0x05);
    const auto dataMs = juce::Time::getMillisecondCounterHiRes() - start;
    EXPECT_GE (dataMs, 398 * 1000.0 / 3125 + 20 + 150 - 1);
    EXPECT_LT (dataMs, 2000.0);
}

TEST_F (SimulatedDeviceTest, VanishesOnTheScriptedMessage)
{
    SimulatedDevice::Faults faults;
    faults.vanishAt = 2;
    device->setFaults (faults);

    EXPECT_EQ (exchange (header (0, 4)), 0x05);
    EXPECT_EQ (exchange (data (0, { 1 }), 300), -1);
    EXPECT_FALSE (device->isPluggedIn());

    const auto inputs = MidiPorts::getInputDevices();
    for (auto& d : inputs)
        EXPECT_NE (d.identifier, device->getSettings().inputIdentifier);

    // Sending to the vanished port is dropped without harm.
    output->sendMessageNow (juce::MidiMessage (data (1, { 1 }).data(), 17));
    // The message that made the device vanish is counted, the one sent afterwards is not.
    EXPECT_EQ (device->getMessageCount(), 2);
}

TEST_F (SimulatedDeviceTest, NoiseIsSentBeforeEveryReply)
{
    SimulatedDevice::Faults faults;
    faults.noise = true;
    device->setFaults (faults);

    EXPECT_EQ (exchange (header (0, 4)), 0x05);
    EXPECT_GT (replyCount(), 5u);

    const std::lock_guard<std::mutex> sl (lock);

    // Nothing before the real reply is an identity reply or a device reply.
    for (size_t i = 0; i + 1 < replies.size(); ++i)
    {
        const auto& r = replies[i];
        const bool identityReply = r.size() == 17 && r[1] == 0x7e && r[2] == 0x7f && r[3] == 0x06 && r[4] == 0x02;
        const bool deviceReply = r.size() == 9 && r[0] == 0xf0 && r[8] == 0xf7 && Bytes (r.begin() + 1, r.begin() + 7) == deviceHeader;
        EXPECT_FALSE (identityReply || deviceReply) << i;
    }
}
