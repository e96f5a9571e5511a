#include "midi/MidiStreamAssembler.h"
#include "sim/SimulatedDevice.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
/** Serves one client on a Unix domain socket and relays its bytes to and from
    the simulated device, so the device answers over a raw byte stream.
*/
class SocketBridge : private juce::Thread,
                     private juce::MidiInputCallback
{
public:
    SocketBridge (const juce::String& socketPath, SimulatedDevice& simulated)
        : juce::Thread ("Socket bridge"), path (socketPath), device (simulated),
          assembler ([this] (const juce::MidiMessage& m) { toDevice->sendMessageNow (m); })
    {
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
        listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
        ::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address));
        ::listen (listener, 1);

        toDevice = MidiPorts::openOutput (device.getSettings().outputIdentifier);
        fromDevice = MidiPorts::openInput (device.getSettings().inputIdentifier, this);
        fromDevice->start();
        startThread();
    }

    ~SocketBridge() override
    {
        fromDevice->stop();
        stopThread (2000);
        ::close (listener);

        if (client >= 0)
            ::close (client);

        ::unlink (path.toRawUTF8());
    }

    std::atomic<size_t> bytesFromClient { 0 };

private:
    void run() override
    {
        pollfd p { listener, POLLIN, 0 };

        while (! threadShouldExit() && ::poll (&p, 1, 50) <= 0) {}

        if (threadShouldExit())
            return;

        client = ::accept (listener, nullptr, nullptr);
        juce::uint8 buffer[512];

        while (! threadShouldExit())
        {
            pollfd c { client, POLLIN, 0 };

            if (::poll (&c, 1, 50) <= 0)
                continue;

            const auto n = ::read (client, buffer, sizeof (buffer));

            if (n <= 0)
                return;

            bytesFromClient += (size_t) n;
            assembler.feed (buffer, (size_t) n);
        }
    }

    void handleIncomingMidiMessage (juce::MidiInput*, const juce::MidiMessage& m) override
    {
        // A clock byte in front of every reply: the stream must pass it on alone.
        const juce::uint8 clock = 0xf8;
        ::send (client, &clock, 1, MSG_NOSIGNAL);
        ::send (client, m.getRawData(), (size_t) m.getRawDataSize(), MSG_NOSIGNAL);
    }

    const juce::String path;
    SimulatedDevice& device;
    MidiStreamAssembler assembler;
    std::unique_ptr<MidiOutputPort> toDevice;
    std::unique_ptr<MidiInputPort> fromDevice;
    int listener = -1;
    std::atomic<int> client { -1 };
};
} // namespace

TEST (StreamPort, CliFlashesThroughAUnixDomainSocket)
{
    SimulatedDevice device;
    const auto image = randomBytes (5000, 9);
    TempFile file (image);
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();
    SocketBridge bridge (socketPath, device);

    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TONFLASHER_CLI_PATH, "flash", file.path(), "--port", socketPath },
                            juce::ChildProcess::wantStdOut));
    const auto output = cli.readAllProcessOutput();
    ASSERT_TRUE (cli.waitForProcessToFinish (30000));

    EXPECT_EQ (cli.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Target device: SyrnaveltSIM1"));
    EXPECT_TRUE (output.contains ("Update Sucess!  Address:0x809c4")) << output;

    device.waitUntilIdle (5000);
    const auto flash = device.readFlash (0x80000, 2500);
    EXPECT_EQ (std::vector<juce::uint8> ((const juce::uint8*) flash.getData(), (const juce::uint8*) flash.getData() + flash.getSize()), image);
}

TEST (StreamPort, PathThatIsNotAStreamIsRefused)
{
    TempFile file ({ 1, 2, 3 });

    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TONFLASHER_CLI_PATH, "identify", "--port", file.path() }, 0));
    cli.readAllProcessOutput();
    cli.waitForProcessToFinish (30000);
    EXPECT_EQ (cli.getExitCode(), 3u);
}
