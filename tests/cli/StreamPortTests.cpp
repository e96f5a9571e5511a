#include "cli/CliProcess.h"
#include "midi/RawMidiStream.h"
#include "sim/SimulatedDevice.h"
#include "sim/StreamLink.h"
#include "support/TempFiles.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <termios.h>
#include <thread>
#include <unistd.h>

namespace
{
/** The simulated device served on a Unix domain socket, as `tonflasher-cli serve` does. */
std::unique_ptr<SimulatedDevice> deviceOnSocket (const juce::String& path, SimulatedDevice::Faults faults = {})
{
    juce::String error;
    auto link = StreamLink::create (path, {}, error);
    EXPECT_NE (link, nullptr) << error;
    auto device = std::make_unique<SimulatedDevice> (SimulatedDevice::Settings {}, std::move (link));
    device->setFaults (std::move (faults));
    return device;
}

/** Both ends of a pseudo-terminal: the master stands in for the device, the
    slave is the serial line the tool opens by its path.
*/
struct PseudoTerminal
{
    PseudoTerminal()
    {
        master = ::posix_openpt (O_RDWR | O_NOCTTY);
        ::grantpt (master);
        ::unlockpt (master);
        slavePath = ::ptsname (master);
    }

    ~PseudoTerminal() { ::close (master); }

    int master = -1;
    juce::String slavePath;
};

struct Collected
{
    std::mutex lock;
    std::vector<std::vector<juce::uint8>> messages;

    RawMidiStream::Receiver receiver()
    {
        return [this] (const juce::MidiMessage& m) {
            const std::lock_guard<std::mutex> sl (lock);
            messages.emplace_back (m.getRawData(), m.getRawData() + m.getRawDataSize());
        };
    }

    size_t count()
    {
        const std::lock_guard<std::mutex> sl (lock);
        return messages.size();
    }
};
} // namespace

TEST (StreamPort, CliFlashesThroughAUnixDomainSocket)
{
    const auto image = randomBytes (5000, 9);
    TempFile file (image);
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();

    // Real-time bytes and foreign messages between the replies: the stream must sort them out.
    SimulatedDevice::Faults noise;
    noise.noise = true;
    auto device = deviceOnSocket (socketPath, noise);

    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TONFLASHER_CLI_PATH, "flash", file.path(), "--port", socketPath },
                            juce::ChildProcess::wantStdOut));
    const auto output = cli.readAllProcessOutput();
    ASSERT_TRUE (cli.waitForProcessToFinish (30000));

    EXPECT_EQ (cli.getExitCode(), 0u) << output;
    EXPECT_TRUE (output.contains ("Target device: SyrnaveltSIM1"));
    EXPECT_TRUE (output.contains ("Update Sucess!  Address:0x809c4")) << output;

    device->waitUntilIdle (5000);
    const auto flash = device->readFlash (0x80000, 2500);
    EXPECT_EQ (std::vector<juce::uint8> ((const juce::uint8*) flash.getData(), (const juce::uint8*) flash.getData() + flash.getSize()), image);
}

TEST (StreamPort, PathThatIsNotAStreamIsRefusedWithoutOpeningIt)
{
    TempFile file ({ 1, 2, 3 });
    const auto fifo = file.folder.getChildFile ("fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // A FIFO with no writer would block an open(): it must be refused by what it is.
    for (auto& path : { file.path(), fifo.getFullPathName() })
    {
        juce::ChildProcess cli;
        ASSERT_TRUE (cli.start (juce::StringArray { TONFLASHER_CLI_PATH, "identify", "--port", path }, 0));
        cli.readAllProcessOutput();
        ASSERT_TRUE (cli.waitForProcessToFinish (10000)) << path;
        EXPECT_EQ (cli.getExitCode(), 3u) << path;
    }
}

// A stream that ends as soon as it is opened (/dev/null) leaves the lists
// before or during the handshake: either way the run says why it failed.
TEST (StreamPort, StreamThatEndsAtOnceIsSaid)
{
    TempFile file ({ 1, 2, 3 });

    for (int run = 0; run < 5; ++run)
    {
        CliProcess cli ({ "flash", file.path(), "--port", "/dev/null", "--no-log" });

        EXPECT_EQ (cli.finish (30000), 3) << cli.output << cli.errors;
        EXPECT_TRUE (cli.errors.contains ("/dev/null: the stream ended as soon as it was opened") || cli.output.contains ("No target device detected!"))
            << "run " << run << ": nothing said\n"
            << cli.output << cli.errors;
    }
}

TEST (SerialLine, IsSetUpForMidiAndStaleInputIsDropped)
{
    PseudoTerminal pty;
    const juce::uint8 stale[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x02 }; // the start of a reply from before
    ASSERT_EQ (::write (pty.master, stale, sizeof (stale)), (ssize_t) sizeof (stale));

    Collected collected;
    juce::String error;
    auto stream = RawMidiStream::open (pty.slavePath, {}, collected.receiver(), error);
    ASSERT_NE (stream, nullptr) << error;

    termios settings {};
    ASSERT_EQ (::tcgetattr (stream->getDescriptor(), &settings), 0);
    EXPECT_EQ (settings.c_lflag & (ICANON | ECHO | ISIG | IEXTEN), 0u);
    EXPECT_EQ (settings.c_iflag & (IXON | IXOFF | ICRNL | ISTRIP), 0u);
    EXPECT_EQ (settings.c_oflag & OPOST, 0u);
    EXPECT_EQ (settings.c_cflag & CRTSCTS, 0u);
    EXPECT_EQ (settings.c_cflag & (CLOCAL | CREAD), (tcflag_t) (CLOCAL | CREAD));
    EXPECT_EQ (settings.c_cflag & CSIZE, (tcflag_t) CS8);
    EXPECT_EQ (SerialLine::currentBaudRate (stream->getDescriptor()), 31250);
    EXPECT_EQ ((::fcntl (stream->getDescriptor(), F_GETFL) & O_NONBLOCK), O_NONBLOCK);

    // Only what arrives after the open is read: the stale bytes would have
    // swallowed this identity request into a message of their own.
    const juce::uint8 request[] = { 0xf0, 0x7e, 0x7f, 0x06, 0x01, 0xf7 };
    ASSERT_EQ (::write (pty.master, request, sizeof (request)), (ssize_t) sizeof (request));

    const auto deadline = juce::Time::getMillisecondCounterHiRes() + 5000;

    while (collected.count() == 0 && juce::Time::getMillisecondCounterHiRes() < deadline)
        juce::Thread::sleep (5);

    ASSERT_EQ (collected.count(), 1u);
    EXPECT_EQ (collected.messages[0], std::vector<juce::uint8> (std::begin (request), std::end (request)));
}

TEST (SerialLine, OtherSpeedsAreSetAsAsked)
{
    PseudoTerminal pty;
    Collected collected;
    juce::String error;
    RawMidiStream::Options options;
    options.baudRate = 115200;

    auto stream = RawMidiStream::open (pty.slavePath, options, collected.receiver(), error);
    ASSERT_NE (stream, nullptr) << error;
    EXPECT_EQ (SerialLine::currentBaudRate (stream->getDescriptor()), 115200);
}

TEST (SerialLine, WriteToALineThatTakesNothingGivesUpInTime)
{
    PseudoTerminal pty; // the master never reads: the line fills up, like one held by flow control
    Collected collected;
    juce::String error;
    RawMidiStream::Options options;
    options.writeTimeoutMs = 300;

    auto stream = RawMidiStream::open (pty.slavePath, options, collected.receiver(), error);
    ASSERT_NE (stream, nullptr) << error;

    std::vector<juce::uint8> bytes (398, 0x11);
    bytes.front() = 0xf0;
    bytes.back() = 0xf7;
    const juce::MidiMessage message (bytes.data(), (int) bytes.size());

    bool dropped = false;
    double longestMs = 0.0;

    for (int i = 0; i < 2000 && ! dropped; ++i)
    {
        const auto start = juce::Time::getMillisecondCounterHiRes();
        dropped = ! stream->write (message);
        longestMs = juce::jmax (longestMs, juce::Time::getMillisecondCounterHiRes() - start);
    }

    EXPECT_TRUE (dropped);
    EXPECT_GE (longestMs, 250.0);
    EXPECT_LT (longestMs, 2000.0);

    // Letting the line go waits a bounded time for what it still holds.
    const auto closing = juce::Time::getMillisecondCounterHiRes();
    stream.reset();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - closing, SerialLine::drainTimeoutMs + 1500.0);
}

// A serial line or terminal is left as it was found: the tool sets it up for
// MIDI while it uses it and puts the settings back when it lets it go.
TEST (SerialLine, SettingsArePutBackWhenThePortCloses)
{
    PseudoTerminal pty;
    const int slave = ::open (pty.slavePath.toRawUTF8(), O_RDWR | O_NOCTTY);
    ASSERT_GE (slave, 0);

    termios before {};
    ASSERT_EQ (::tcgetattr (slave, &before), 0);
    before.c_lflag |= ICANON | ECHO;
    ::cfsetspeed (&before, B9600);
    ASSERT_EQ (::tcsetattr (slave, TCSANOW, &before), 0);
    ASSERT_EQ (::tcgetattr (slave, &before), 0);

    juce::ChildProcess cli;
    ASSERT_TRUE (cli.start (juce::StringArray { TONFLASHER_CLI_PATH, "identify", "--port", pty.slavePath }, 0));
    ASSERT_TRUE (cli.waitForProcessToFinish (10000));
    EXPECT_EQ (cli.getExitCode(), 3u); // nothing answers on the master's side

    termios after {};
    ASSERT_EQ (::tcgetattr (slave, &after), 0);
    EXPECT_EQ (after.c_lflag, before.c_lflag);
    EXPECT_EQ (after.c_iflag, before.c_iflag);
    EXPECT_EQ (after.c_oflag, before.c_oflag);
    EXPECT_EQ (after.c_cflag, before.c_cflag);
    EXPECT_EQ (::cfgetospeed (&after), (speed_t) B9600);
    ::close (slave);
}

// The terminal the tool itself runs in is where its user types: never taken as a MIDI line.
TEST (SerialLine, OwnControllingTerminalIsRefused)
{
    if (! juce::File ("/usr/bin/script").existsAsFile())
        GTEST_SKIP() << "script(1) is not installed";

    // script gives the tool a pseudo-terminal of its own as its controlling terminal.
    const auto command = juce::String (TONFLASHER_CLI_PATH).quoted() + " identify --port /dev/tty; echo \"exit $?\"";
    juce::ChildProcess script;
    ASSERT_TRUE (script.start (juce::StringArray { "/usr/bin/script", "-qec", command, "/dev/null" }));
    const auto output = script.readAllProcessOutput();
    ASSERT_TRUE (script.waitForProcessToFinish (10000));

    EXPECT_TRUE (output.contains ("/dev/tty: this is the program's own terminal, not a MIDI line")) << output;
    EXPECT_TRUE (output.contains ("exit 3")) << output;
}

// A stream whose other end goes away mid-update leaves the lists: the update
// ends at once with the time-out line, not after the erase limit.
TEST (StreamPort, PeerThatGoesAwayEndsTheUpdateAtOnce)
{
    TempFile file (randomBytes (1024 * 1024));
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();
    CliProcess device ({ "serve", socketPath, "--sim-erase-ms", "60000" });
    ASSERT_TRUE (device.waitForErrors ("serving the simulated device", 10000)) << device.errors;

    CliProcess host ({ "flash", "-v", file.path(), "--port", socketPath });
    ASSERT_TRUE (host.waitForOutput ("Wait Flash Erase...", 10000)) << host.output << host.errors;
    device.signal (SIGKILL);
    const auto killedAt = juce::Time::getMillisecondCounterHiRes();

    EXPECT_EQ (host.finish (60000), 7) << host.output << host.errors;
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - killedAt, 10000.0);
    EXPECT_TRUE (host.lastLine().startsWith ("Update Fail,time out!  Address:0x80000  TimeCnt:")) << host.lastLine();
    EXPECT_TRUE (host.errors.contains ("the device went away during the update")) << host.errors;
}

// --retry writes the device that went away, never another one that answers in
// its place: here a device of another name served on the same socket.
TEST (StreamPort, RetryLeavesAnotherDeviceAtItsPortAlone)
{
    TempFile file (randomBytes (256 * 1024));
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();
    const auto otherDump = file.folder.getChildFile ("other.bin");
    auto device = std::make_unique<CliProcess> (juce::StringArray { "serve", socketPath, "--sim-latency", "2" });
    ASSERT_TRUE (device->waitForErrors ("serving the simulated device", 10000)) << device->errors;

    const auto record = file.folder.getChildFile ("record.log");
    CliProcess host ({ "flash", "-v", file.path(), "--port", socketPath, "--retry", "2", "--wait", "3", "--log", record.getFullPathName() });
    ASSERT_TRUE (host.waitForOutput ("File Write Start", 10000)) << host.output << host.errors;
    device->signal (SIGKILL);
    device.reset();

    // "OTHERDEVICE": the same socket, another device.
    CliProcess other ({ "serve", socketPath, "--sim-identity", "4f54484552444556494345", "--dump-flash", otherDump.getFullPathName() });
    ASSERT_TRUE (other.waitForErrors ("serving the simulated device", 10000)) << other.errors;

    EXPECT_EQ (host.finish (60000), 7) << host.output << host.errors;
    EXPECT_TRUE (host.errors.contains ("the device did not answer again within 3 s (another device answered in its place, \"OTHERDEVICE\", and was left alone)")) << host.errors;
    EXPECT_TRUE (record.loadFileAsString().contains ("\nDevice: \"SyrnaveltSIM1\", identity reply ")) << "the device written, not the one left alone";

    other.signal (SIGINT);
    ASSERT_EQ (other.finish (10000), 0) << other.errors;
    EXPECT_TRUE (other.errors.contains (" 0 words written")) << other.errors;
}

// An identity reply that comes unasked during the update ("OTHERDEVICE", from
// a device that lies, or another one on the line) names no device: the unit
// stays the device that answered its handshake, so with --retry the device
// of that other name answering in its place is left alone, and the record
// pairs the name written with the identity that device gave.
TEST (StreamPort, IdentityThatComesUnaskedNamesNoDevice)
{
    TempFile file (randomBytes (2048));
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();
    const auto otherDump = file.folder.getChildFile ("other.bin");
    const auto record = file.folder.getChildFile ("record.log");

    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
    const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (listener, 1), 0);

    // SyrnaveltSIM1 answers the handshake and acknowledges, sends OTHERDEVICE's
    // identity after the third message of the update, and goes after the fourth.
    std::thread liar ([listener, socketPath] {
        const int peer = ::accept (listener, nullptr, nullptr);
        const std::vector<juce::uint8> sim1 { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x00, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x53, 0x49, 0x4d, 0x31, 0xf7 };
        const std::vector<juce::uint8> other { 0xf0, 0x7e, 0x7f, 0x06, 0x02, 0x4f, 0x54, 0x48, 0x45, 0x52, 0x44, 0x45, 0x56, 0x49, 0x43, 0x45, 0xf7 };
        const std::vector<juce::uint8> ack { 0xf0, 0x00, 0x11, 0x22, 0x44, 0x55, 0x66, 0x05, 0xf7 };
        std::vector<juce::uint8> message;
        int updateMessages = 0;
        juce::uint8 byte = 0;

        while (updateMessages < 4 && ::read (peer, &byte, 1) == 1)
        {
            message.push_back (byte);

            if (byte != 0xf7)
                continue;

            const bool identityRequest = message.size() == 6 && message[1] == 0x7e;
            const auto& reply = identityRequest ? sim1 : ack;
            ::write (peer, reply.data(), reply.size());

            if (! identityRequest && ++updateMessages == 3)
                ::write (peer, other.data(), other.size());

            message.clear();
        }

        ::unlink (socketPath.toRawUTF8());
        ::close (peer);
        ::close (listener);
    });

    CliProcess host ({ "flash", "-v", file.path(), "--port", socketPath, "--retry", "1", "--wait", "3", "--log", record.getFullPathName() });
    liar.join();

    CliProcess otherDevice ({ "serve", socketPath, "--sim-identity", "4f54484552444556494345", "--dump-flash", otherDump.getFullPathName() });
    ASSERT_TRUE (otherDevice.waitForErrors ("serving the simulated device", 10000)) << otherDevice.errors;

    EXPECT_EQ (host.finish (60000), 7) << host.output << host.errors;
    EXPECT_TRUE (host.errors.contains ("another device answered in its place, \"OTHERDEVICE\", and was left alone")) << host.errors;
    EXPECT_TRUE (record.loadFileAsString().contains ("\nDevice: \"SyrnaveltSIM1\", identity reply F0 7E 7F 06 02 00 11 22 33 44 55 66 53 49 4D 31 F7\n"))
        << record.loadFileAsString();

    otherDevice.signal (SIGINT);
    ASSERT_EQ (otherDevice.finish (10000), 0) << otherDevice.errors;
    EXPECT_TRUE (otherDevice.errors.contains (" 0 words written")) << otherDevice.errors;
}

// serve never takes a socket that another program listens at: a second serve
// on the same path is refused, and the first goes on serving its hosts.
TEST (StreamPort, ServeLeavesASocketInUseAlone)
{
    TempFile place ({});
    const auto socketPath = place.folder.getChildFile ("midi.sock").getFullPathName();
    CliProcess first ({ "serve", socketPath });
    ASSERT_TRUE (first.waitForErrors ("serving the simulated device", 10000)) << first.errors;

    // However the path is spelled: through "./", or a linked folder.
    const auto linked = place.folder.getChildFile ("linked");
    ASSERT_TRUE (place.folder.createSymbolicLink (linked, true));

    for (const auto& spelling : { socketPath, place.folder.getFullPathName() + "/./midi.sock", linked.getFullPathName() + "/midi.sock" })
    {
        CliProcess second ({ "serve", spelling });
        EXPECT_EQ (second.finish (10000), 1) << spelling;
        EXPECT_TRUE (second.errors.contains (spelling + ": another program listens at this socket")) << second.errors;
    }

    CliProcess identify ({ "identify", "--port", socketPath });
    EXPECT_EQ (identify.finish (10000), 0) << identify.errors;
    EXPECT_EQ (identify.lastLine(), "SyrnaveltSIM1");

    first.signal (SIGINT);
    EXPECT_EQ (first.finish (10000), 0);
    EXPECT_FALSE (juce::File (socketPath).exists()) << "its own socket goes with it";
}

namespace
{
bool connects (const juce::String& path)
{
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, path.toRawUTF8(), sizeof (address.sun_path) - 1);
    const int s = ::socket (AF_UNIX, SOCK_STREAM, 0);
    const bool ok = ::connect (s, reinterpret_cast<sockaddr*> (&address), sizeof (address)) == 0;
    ::close (s);
    return ok;
}

template <typename Predicate>
bool waitUntil (Predicate done, int timeoutMs)
{
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + timeoutMs;

    while (! done())
    {
        if (juce::Time::getMillisecondCounterHiRes() > deadline)
            return false;

        juce::Thread::sleep (10);
    }

    return true;
}
} // namespace

// However another program bound its socket (relative to its own folder, with
// a space in the name) and however the path reaches it (a link to it), serve
// leaves it alone, the link included; its host is not disturbed by the asking.
TEST (StreamPort, ServeTellsASocketInUseHoweverItWasBound)
{
    TempFile place ({});
    const auto other = place.folder.getChildFile ("other");
    ASSERT_TRUE (other.createDirectory());
    const auto relative = other.getChildFile ("rel midi.sock");
    juce::ChildProcess listener;
    ASSERT_TRUE (listener.start ({ "/usr/bin/python3", "-c",
                                   "import os, socket, time\n"
                                   "os.chdir('" +
                                       other.getFullPathName() + "')\n"
                                                                 "s = socket.socket (socket.AF_UNIX)\n"
                                                                 "s.bind ('rel midi.sock')\n"
                                                                 "s.listen (4)\n"
                                                                 "time.sleep (60)\n" },
                                 0));
    ASSERT_TRUE (waitUntil ([&] { return connects (relative.getFullPathName()); }, 10000));

    const auto link = place.folder.getChildFile ("link.sock");
    ASSERT_TRUE (relative.createSymbolicLink (link, true));

    for (const auto& path : { relative.getFullPathName(), link.getFullPathName() })
    {
        CliProcess serve ({ "serve", path });
        EXPECT_EQ (serve.finish (10000), 1) << path;
        EXPECT_TRUE (serve.errors.contains (path + ": ")) << serve.errors;
    }

    EXPECT_TRUE (link.isSymbolicLink()) << "a user's link stays";
    EXPECT_TRUE (connects (relative.getFullPathName())) << "the other program's socket stays";
    listener.kill();

    // A host of a serve goes on while another serve asks at its socket.
    TempFile image (randomBytes (64 * 1024));
    const auto socketPath = place.folder.getChildFile ("midi.sock").getFullPathName();
    CliProcess device ({ "serve", socketPath, "--sim-latency", "1" });
    ASSERT_TRUE (device.waitForErrors ("until Ctrl-C", 10000)) << device.errors;
    CliProcess host ({ "flash", "-v", image.path(), "--port", socketPath, "--no-log" });
    ASSERT_TRUE (host.waitForOutput ("File Write Start", 10000)) << host.errors;

    CliProcess second ({ "serve", socketPath });
    EXPECT_EQ (second.finish (10000), 1);
    EXPECT_EQ (host.finish (60000), 0) << host.errors;
    device.signal (SIGINT);
    EXPECT_EQ (device.finish (10000), 0);
}

// Two serve started at once on one path, with or without a socket an earlier
// run left there: one serves, the other is refused, and the socket stays the
// one that serves.
TEST (StreamPort, ServesStartedTogetherTakeTurns)
{
    TempFile place ({});
    const auto socketPath = place.folder.getChildFile ("midi.sock").getFullPathName();

    for (int round = 0; round < 10; ++round)
    {
        if (round % 2 == 1)
        {
            sockaddr_un address {};
            address.sun_family = AF_UNIX;
            std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
            const int leftOver = ::socket (AF_UNIX, SOCK_STREAM, 0);
            ASSERT_EQ (::bind (leftOver, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
            ::close (leftOver);
        }

        CliProcess a ({ "serve", socketPath }), b ({ "serve", socketPath });
        const bool aServes = a.waitForErrors ("serving the simulated device", 10000); // or it has ended
        const bool bServes = b.waitForErrors ("serving the simulated device", 10000);
        ASSERT_NE (aServes, bServes) << "round " << round << "\n"
                                     << a.errors << b.errors;

        auto& serving = aServes ? a : b;
        auto& refused = aServes ? b : a;
        EXPECT_EQ (refused.finish (10000), 1) << refused.errors;
        EXPECT_TRUE (refused.errors.contains (socketPath + ": another program listens at this socket")) << refused.errors;

        CliProcess identify ({ "identify", "--port", socketPath });
        EXPECT_EQ (identify.finish (10000), 0) << "round " << round << ": " << identify.errors;

        serving.signal (SIGINT);
        EXPECT_EQ (serving.finish (10000), 0);
        ASSERT_FALSE (juce::File (socketPath).exists()) << "round " << round;
    }
}

// A program too busy to take another connection (its backlog full) still
// listens: serve says so at once, never waits in the asking.
TEST (StreamPort, ServeTellsABusyListenerAtOnce)
{
    TempFile place ({});
    const auto socketPath = place.folder.getChildFile ("busy.sock").getFullPathName();
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
    const int listener = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (listener, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);
    ASSERT_EQ (::listen (listener, 0), 0);

    // Connections nobody accepts, until the backlog is full.
    std::vector<int> waiting;

    for (int i = 0; i < 64; ++i)
    {
        const int client = ::socket (AF_UNIX, SOCK_STREAM | SOCK_NONBLOCK, 0);
        waiting.push_back (client);

        if (::connect (client, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0)
            break;
    }

    ASSERT_EQ (errno, EAGAIN) << "the backlog never filled";

    CliProcess serve ({ "serve", socketPath });
    EXPECT_EQ (serve.finish (10000), 1);
    EXPECT_TRUE (serve.errors.contains (socketPath + ": another program listens at this socket")) << serve.errors;

    for (auto fd : waiting)
        ::close (fd);

    ::close (listener);
}

// Where nothing could ever listen, serve says so at once and fails.
TEST (StreamPort, ServeFailsAtOnceWhereNothingCanListen)
{
    TempFile place ({});
    const auto missing = place.folder.getChildFile ("no/such/folder/midi.sock").getFullPathName();

    CliProcess serve ({ "serve", missing });
    EXPECT_EQ (serve.finish (10000), 1);
    EXPECT_TRUE (serve.errors.contains ("tonflasher-cli: " + missing + ": its folder " + place.folder.getChildFile ("no/such/folder").getFullPathName() + " does not exist\n")) << serve.errors;
    EXPECT_FALSE (serve.errors.contains ("serving")) << serve.errors;
}
