#include "sim/SimulatedDevice.h"

#include <chrono>
#include <thread>

namespace
{
double nowMs() { return juce::Time::getMillisecondCounterHiRes(); }

// One step towards a moment in time: a sleep that ends a little early, then a
// short spin, so that sub-millisecond latencies and wire times stay exact
// without keeping a core busy.
void sleepTowards (double targetMs)
{
    constexpr double spinMs = 0.1;
    const double remaining = targetMs - nowMs();

    if (remaining > spinMs)
        std::this_thread::sleep_for (std::chrono::microseconds ((int) ((remaining - spinMs) * 1000.0)));
    else if (remaining > 0.0)
        std::this_thread::yield();
}

juce::uint32 read28 (const juce::uint8* p)
{
    return ((juce::uint32) p[0] << 21) | ((juce::uint32) p[1] << 14) | ((juce::uint32) p[2] << 7) | p[3];
}

bool allDataBytes (const juce::uint8* p, int count)
{
    for (int i = 0; i < count; ++i)
        if (p[i] > 0x7f)
            return false;

    return true;
}

bool sumsToZero (const juce::uint8* body, int count)
{
    unsigned sum = 0;

    for (int i = 0; i < count; ++i)
        sum += body[i];

    return (sum & 0x7f) == 0;
}

juce::MidiMessage messageOf (std::initializer_list<int> bytes)
{
    juce::MemoryBlock block;

    for (int b : bytes)
    {
        const auto byte = (juce::uint8) b;
        block.append (&byte, 1);
    }

    return juce::MidiMessage (block.getData(), (int) block.getSize());
}
// The six bytes that open every DFU message and reply: identity bytes 0, 1, 2, 4, 5 and 6.
std::array<juce::uint8, 6> headerOf (const SimulatedDevice::Identity& id)
{
    return { id[0], id[1], id[2], id[4], id[5], id[6] };
}

// What a numbered message claims to be, for the record of messages that are not checked.
SimulatedDevice::Kind claimedKind (const juce::uint8* data, int size)
{
    return size > 8 && data[7] == 0x04 ? SimulatedDevice::Kind::blockHeader
                                       : SimulatedDevice::Kind::blockData;
}
} // namespace

SimulatedDevice::SimulatedDevice() : SimulatedDevice (Settings {}) {}

SimulatedDevice::SimulatedDevice (Settings s)
    : juce::Thread ("Simulated device"), settings (std::move (s))
{
    plugIn();
    startThread();
}

SimulatedDevice::~SimulatedDevice()
{
    unplug();
    signalThreadShouldExit();
    wakeUp.signal();
    notify();
    stopThread (-1);
}

void SimulatedDevice::setTiming (double replyLatencyMs, double eraseMsPer64k, double wireBytesPerSecond)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    settings.replyLatencyMs = replyLatencyMs;
    settings.eraseMsPer64k = eraseMsPer64k;
    settings.wireBytesPerSecond = wireBytesPerSecond;
}

void SimulatedDevice::setFaults (Faults newFaults)
{
    const std::lock_guard<std::mutex> sl (stateLock);
    faults = std::move (newFaults);
}

void SimulatedDevice::plugIn()
{
    const std::lock_guard<std::mutex> pl (portLock);

    if (toHost != nullptr)
        return;

    toHost = std::make_unique<VirtualMidiInputSource> (juce::MidiDeviceInfo (settings.inputName, settings.inputIdentifier));
    fromHost = std::make_unique<VirtualMidiOutputSink> (juce::MidiDeviceInfo (settings.outputName, settings.outputIdentifier),
                                                        [this] (const juce::MidiMessage& m) { receiveFromHost (m); });
}

void SimulatedDevice::unplug()
{
    const std::lock_guard<std::mutex> pl (portLock);
    fromHost.reset();
    toHost.reset();
}

bool SimulatedDevice::isPluggedIn() const
{
    const std::lock_guard<std::mutex> pl (portLock);
    return toHost != nullptr;
}

double SimulatedDevice::wireTimeMs (int numBytes) const
{
    return settings.wireBytesPerSecond > 0.0 ? 1000.0 * numBytes / settings.wireBytesPerSecond : 0.0;
}

// On the host's sending thread: the send lasts as long as the message takes on the wire.
void SimulatedDevice::receiveFromHost (const juce::MidiMessage& message)
{
    double wireMs;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        wireMs = wireTimeMs (message.getRawDataSize());
    }

    const double arrived = nowMs() + wireMs;

    while (nowMs() < arrived)
        sleepTowards (arrived);

    {
        const std::lock_guard<std::mutex> ql (queueLock);
        queue.push_back ({ message, arrived });
    }

    wakeUp.signal();
}

void SimulatedDevice::run()
{
    while (! threadShouldExit())
    {
        Pending next;
        bool found = false;

        {
            const std::lock_guard<std::mutex> ql (queueLock);

            if (! queue.empty())
            {
                next = std::move (queue.front());
                queue.pop_front();
                ++busy;
                found = true;
            }
        }

        if (! found)
        {
            wakeUp.wait (-1);
            continue;
        }

        handle (next);

        const std::lock_guard<std::mutex> ql (queueLock);
        --busy;
    }
}

void SimulatedDevice::handle (const Pending& pending)
{
    const auto* data = pending.message.getRawData();
    const int size = pending.message.getRawDataSize();

    Received record;
    record.bytes = juce::MemoryBlock (data, (size_t) size);
    record.arrivedMs = pending.arrivedMs;
    size_t recordIndex = 0;

    // Identity request, to any device ID.
    if (size == 6 && data[0] == 0xf0 && data[1] == 0x7e && data[3] == 0x06 && data[4] == 0x01 && data[5] == 0xf7)
    {
        record.kind = Kind::identityRequest;
        record.replyCode = 0;
        double latency;

        {
            const std::lock_guard<std::mutex> sl (stateLock);
            recordIndex = received.size();
            received.push_back (record);
            latency = settings.replyLatencyMs;
        }

        reply (identityReply(), pending.arrivedMs + latency, recordIndex);
        return;
    }

    if (data[0] != 0xf0)
    {
        const std::lock_guard<std::mutex> sl (stateLock);
        received.push_back (record);
        return;
    }

    int code = -1;
    double delayMs = 0.0;
    bool vanish = false, identityFirst = false;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        record.number = ++messageCount;
        const int n = record.number;

        double eraseMs = 0.0;

        record.kind = claimedKind (data, size);

        if (n == faults.vanishAt)
        {
            vanish = true;
        }
        else if (faults.silent.count (n) > 0)
        {
            // Stays silent: nothing is checked, stored or answered.
        }
        else if (faults.refuse.count (n) > 0)
        {
            record.refusal = "refused on purpose";
            code = 0x06;
        }
        else if (faults.abort.count (n) > 0)
        {
            code = faults.abort[n];
        }
        else
        {
            code = checkAndStore (data, size, record, eraseMs);
        }

        delayMs = settings.replyLatencyMs + eraseMs;

        if (auto late = faults.late.find (n); late != faults.late.end())
            delayMs += late->second;

        identityFirst = faults.identityFirst.count (n) > 0;
        record.replyCode = code;
        recordIndex = received.size();
        received.push_back (record);
    }

    if (vanish)
    {
        unplug();
        return;
    }

    if (code < 0)
        return;

    juce::uint8 answer[9] = { 0xf0 };

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        const auto header = headerOf (settings.identity);
        std::copy (header.begin(), header.end(), answer + 1);
    }

    answer[7] = (juce::uint8) (code & 0x7f);
    answer[8] = 0xf7;
    reply (juce::MidiMessage (answer, 9), pending.arrivedMs + delayMs, recordIndex, identityFirst);
}

// Checks one block header or data message; stores what it accepts. Returns the reply code.
int SimulatedDevice::checkAndStore (const juce::uint8* data, int size, Received& record, double& eraseMs)
{
    record.kind = Kind::invalid;

    auto refuse = [&record] (const char* why)
    {
        record.refusal = why;
        return 0x06;
    };

    if (size < 9 || data[size - 1] != 0xf7)
        return refuse ("framing");

    const auto* body = data + 1;
    const int bodySize = size - 2;

    if (! allDataBytes (body, bodySize))
        return refuse ("byte above 0x7f");

    const auto header = headerOf (settings.identity);

    if (std::memcmp (body, header.data(), 6) != 0)
        return refuse ("device header");

    const auto command = body[6];

    if (command == 0x04)
    {
        record.kind = Kind::blockHeader;

        if (size != 18)
            return refuse ("header length");

        if (! sumsToZero (body, bodySize))
            return refuse ("checksum");

        const auto start = read28 (body + 7);
        const auto length = read28 (body + 11);
        record.address = start;
        record.numWords = (int) length;

        flash.erase (start, length);
        blockOpen = true;
        nextAddress = start;
        blockEnd = start + length;

        const auto started64k = ((juce::uint64) length * 2 + 65535) / 65536;
        eraseMs = settings.eraseMsPer64k * (double) started64k;
        return 0x05;
    }

    if (command != 0x00)
        return refuse ("command");

    record.kind = Kind::blockData;

    if (size < 17 || (size - 14) % 3 != 0 || (size - 14) / 3 > 128)
        return refuse ("data length");

    if (! sumsToZero (body, bodySize))
        return refuse ("checksum");

    const int numWords = (size - 14) / 3;
    const auto address = read28 (body + 7);
    record.address = address;
    record.numWords = numWords;

    if (! blockOpen)
        return refuse ("no block header");

    if (address != nextAddress)
        return refuse ("address does not follow on");

    if ((juce::uint64) address + (juce::uint64) numWords > (juce::uint64) blockEnd)
        return refuse ("more words than announced");

    for (int i = 0; i < numWords; ++i)
        if (body[11 + 3 * i] > 0x03)
            return refuse ("word out of range");

    for (int i = 0; i < numWords; ++i)
    {
        const auto* g = body + 11 + 3 * i;
        flash.write (address + (juce::uint32) i, (juce::uint16) ((g[0] << 14) | (g[1] << 7) | g[2]));
    }

    nextAddress = address + (juce::uint32) numWords;
    return 0x05;
}

juce::MidiMessage SimulatedDevice::identityReply() const
{
    Identity identity;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        identity = settings.identity;
    }

    juce::uint8 answer[17] = { 0xf0, 0x7e, 0x7f, 0x06, 0x02 };
    std::copy (identity.begin(), identity.end(), answer + 5);
    answer[16] = 0xf7;
    return juce::MidiMessage (answer, 17);
}

void SimulatedDevice::reply (const juce::MidiMessage& message, double notBeforeMs, size_t recordIndex, bool identityFirst)
{
    bool noise;
    double replyWireMs;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        noise = faults.noise;
        replyWireMs = wireTimeMs (message.getRawDataSize());
    }

    waitUntil (notBeforeMs);

    if (noise)
        postNoise();

    if (identityFirst)
        postToHost (identityReply());

    waitUntil (nowMs() + replyWireMs);

    {
        const std::lock_guard<std::mutex> sl (stateLock);

        if (recordIndex < received.size())
            received[recordIndex].repliedMs = nowMs();
    }

    postToHost (message);
}

// Foreign and malformed traffic that a host must ignore: nothing here is an
// identity reply or a device reply.
void SimulatedDevice::postNoise()
{
    std::array<juce::uint8, 6> header;
    int garbageLength;

    {
        const std::lock_guard<std::mutex> sl (stateLock);
        header = headerOf (settings.identity);
        garbageLength = 2 + (noiseCounter++ % 420);
    }

    postToHost (juce::MidiMessage::noteOn (1, 60, (juce::uint8) 100));
    postToHost (juce::MidiMessage::midiClock());
    postToHost (messageOf ({ 0xfe }));
    postToHost (messageOf ({ 0xf0, 0x43, 0x10, 0x4c, 0x00, 0x00, 0x7e, 0x00, 0xf7 }));

    // A device reply with one header byte wrong, and one of the wrong length.
    postToHost (messageOf ({ 0xf0, header[0] ^ 0x01, header[1], header[2], header[3], header[4], header[5], 0x05, 0xf7 }));
    postToHost (messageOf ({ 0xf0, header[0], header[1], header[2], header[3], header[4], header[5], 0x05, 0x05, 0xf7 }));

    // Identity replies of the wrong length or with the wrong device ID.
    postToHost (messageOf ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 0xf7 }));
    postToHost (messageOf ({ 0xf0, 0x7e, 0x7f, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 0xf7 }));
    postToHost (messageOf ({ 0xf0, 0x7e, 0x01, 0x06, 0x02, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 0xf7 }));

    // A SysEx cut short, and garbage SysEx whose length changes from reply to reply.
    postToHost (messageOf ({ 0xf0, 0x7d, 0x01, 0x02 }));

    juce::MemoryBlock garbage ((size_t) garbageLength);
    auto* g = static_cast<juce::uint8*> (garbage.getData());
    juce::Random random (garbageLength);
    g[0] = 0xf0;

    for (int i = 1; i < garbageLength - 1; ++i)
        g[i] = (juce::uint8) random.nextInt (0x80);

    if (garbageLength > 2)
        g[1] = 0x7d; // non-commercial ID: neither a Universal message nor this device's header

    g[garbageLength - 1] = 0xf7;
    postToHost (juce::MidiMessage (g, garbageLength));
}

void SimulatedDevice::postToHost (const juce::MidiMessage& message)
{
    const std::lock_guard<std::mutex> pl (portLock);

    if (toHost != nullptr)
        toHost->post (message);
}

void SimulatedDevice::waitUntil (double targetMs)
{
    for (;;)
    {
        const double remaining = targetMs - nowMs();

        if (remaining <= 0.0 || threadShouldExit())
            return;

        if (remaining > 2.0)
            wait ((int) (remaining - 1.0)); // interruptible by the destructor
        else
            sleepTowards (targetMs);
    }
}

bool SimulatedDevice::waitUntilIdle (int timeoutMs) const
{
    const auto deadline = nowMs() + timeoutMs;

    for (;;)
    {
        {
            const std::lock_guard<std::mutex> ql (queueLock);

            if (queue.empty() && busy == 0)
                return true;
        }

        if (nowMs() > deadline)
            return false;

        juce::Thread::sleep (1);
    }
}

std::vector<SimulatedDevice::Received> SimulatedDevice::getReceived() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return received;
}

int SimulatedDevice::getMessageCount() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return messageCount;
}

void SimulatedDevice::clearRecord()
{
    const std::lock_guard<std::mutex> sl (stateLock);
    received.clear();
    messageCount = 0;
}

juce::MemoryBlock SimulatedDevice::readFlash (juce::uint32 address, juce::uint32 numWords) const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return flash.readBytes (address, numWords);
}

juce::uint32 SimulatedDevice::writtenRunFrom (juce::uint32 address) const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return flash.writtenRunFrom (address);
}

juce::uint64 SimulatedDevice::writtenWordCount() const
{
    const std::lock_guard<std::mutex> sl (stateLock);
    return flash.writtenWordCount();
}
