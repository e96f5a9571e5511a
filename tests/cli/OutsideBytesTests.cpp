#include "cli/CliProcess.h"
#include "support/TempFiles.h"

#include <nlohmann/json.hpp>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <gtest/gtest.h>

// Bytes from outside, as a hostile user or a broken machine hands them over:
// arguments and environment values that are not UTF-8, paths that hold line
// breaks, escapes and bidi controls, values that name other things. None may
// crash the program, forge a line of its output or pass for a success.
namespace
{
// "\xC1\xBF" is an overlong form: JUCE takes it for valid UTF-8, and sized its
// buffer from the shorter decoded text.
std::string overlongName (const std::string& folder)
{
    std::string name = folder + "/";

    for (int i = 0; i < 110; ++i)
        name += "\xc1\xbf";

    return name + ".bin";
}

std::string overlongVisible()
{
    std::string visible;

    for (int i = 0; i < 110; ++i)
        visible += "\\xC1\\xBF";

    return visible + ".bin";
}

bool writeRaw (const std::string& path, const std::vector<juce::uint8>& bytes)
{
    const int fd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const bool ok = fd >= 0 && ::write (fd, bytes.data(), bytes.size()) == (ssize_t) bytes.size();
    return fd >= 0 && ::close (fd) == 0 && ok;
}

CliProcess::Launch launch (std::vector<std::string> args)
{
    CliProcess::Launch l;
    l.args = std::move (args);
    return l;
}

// Standard error without the banner a Debug build of JUCE prints first.
juce::String messagesIn (const juce::String& errors)
{
    return errors.startsWith ("JUCE v") ? errors.fromFirstOccurrenceOf ("\n", false, false) : errors;
}

juce::StringArray linesOf (const juce::String& text)
{
    return juce::StringArray::fromLines (text.trimEnd());
}

bool anyLineStartsWith (const juce::String& text, const juce::String& start)
{
    for (auto& line : linesOf (text))
        if (line.startsWith (start))
            return true;

    return false;
}

struct ArgumentCase
{
    const char* name;
    std::vector<std::string> before, after; // around the overlong name
    int position;                           // the argument's number in the message
};

void PrintTo (const ArgumentCase& c, std::ostream* os) { *os << c.name; }

class OverlongArgument : public testing::TestWithParam<ArgumentCase>
{};
} // namespace

// An argument that is not UTF-8 is refused, named with its bytes made visible,
// before anything is done with it.
TEST_P (OverlongArgument, IsRefusedWithItsBytesShown)
{
    TempFile image (randomBytes (512));
    const auto folder = image.folder.getFullPathName().toStdString();
    const auto name = overlongName (folder);
    ASSERT_TRUE (writeRaw (name, randomBytes (512)));

    auto args = GetParam().before;
    args.push_back (name);
    args.insert (args.end(), GetParam().after.begin(), GetParam().after.end());

    for (auto& a : args)
        if (a == "IMAGE")
            a = image.path().toStdString();

    CliProcess cli (launch (args));
    const auto status = cli.finish (30000);
    ::unlink (name.c_str()); // before the folder goes: JUCE's own listing would take the name on trust

    EXPECT_EQ (status, 2) << cli.errors;
    EXPECT_EQ (messagesIn (cli.errors), "tonflasher-cli: argument " + juce::String (GetParam().position) + " is not valid UTF-8: \"" + folder + "/" + overlongVisible() + "\"\n");
    EXPECT_TRUE (cli.output.isEmpty());
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Table, OverlongArgument, testing::Values (
    ArgumentCase { "Inspect",    { "inspect" },                              {},                 2 },
    ArgumentCase { "Flash",      { "flash" },                                { "--simulate" },   2 },
    ArgumentCase { "Port",       { "identify", "--port" },                   {},                 3 },
    ArgumentCase { "Log",        { "flash", "IMAGE", "--simulate", "--log" }, {},                5 },
    ArgumentCase { "DumpFlash",  { "flash", "IMAGE", "--simulate", "--dump-flash" }, {},         5 }),
    [] (const testing::TestParamInfo<ArgumentCase>& param) { return std::string (param.param.name); });
// clang-format on

// A state folder that is not UTF-8 counts as unset: the update succeeds, its
// record goes where it would without the variable, and the program says why.
TEST (OutsideBytes, StateFolderThatIsNotUtf8IsIgnored)
{
    TempFile image (randomBytes (1000));
    const auto home = image.folder.getChildFile ("home");
    ASSERT_TRUE (home.createDirectory());

    auto l = launch ({ "flash", image.path().toStdString(), "--simulate", "--sim-silent", "2" });
    l.environment = { { "XDG_STATE_HOME", image.folder.getFullPathName().toStdString() + "/\xc1\xbf\xc1\xbf" }, { "HOME", home.getFullPathName().toStdString() } };
    CliProcess cli (l);

    EXPECT_EQ (cli.finish (30000), 7) << cli.errors;
    EXPECT_TRUE (cli.errors.contains ("tonflasher-cli: XDG_STATE_HOME is not valid UTF-8 and is ignored\n")) << cli.errors;

    const auto records = home.getChildFile (".local/state/tonflasher").findChildFiles (juce::File::findFiles, false, "update-*.log");
    ASSERT_EQ (records.size(), 1) << cli.errors;
    EXPECT_TRUE (cli.errors.contains (records[0].getFullPathName())) << cli.errors;
}

// A HOME of "~" made JUCE expand "~" without end. A path the shell left as
// "~/x" is a name in this folder, as for every other tool.
TEST (OutsideBytes, TildeIsANameAndAHomeOfTildeIsNoCrash)
{
    TempFile place ({});
    const auto tilde = place.folder.getChildFile ("./~");
    ASSERT_TRUE (tilde.createDirectory());
    ASSERT_TRUE (tilde.getChildFile ("fw.bin").replaceWithText ("plain image"));

    for (const char* home : { "~", "~/x", "relative" })
    {
        auto missing = launch ({ "inspect", "~/no-such.bin" });
        missing.environment = { { "HOME", home } };
        missing.folder = place.folder.getFullPathName().toStdString();
        CliProcess m (missing);
        EXPECT_EQ (m.finish (30000), 4) << home;
        EXPECT_EQ (messagesIn (m.errors), "tonflasher-cli: ~/no-such.bin: File is not exists\n") << home;

        auto found = launch ({ "inspect", "~/fw.bin" });
        found.environment = missing.environment;
        found.folder = missing.folder;
        CliProcess f (found);
        EXPECT_EQ (f.finish (30000), 0) << home << f.errors;
        EXPECT_TRUE (f.output.startsWith ("File:          " + tilde.getChildFile ("fw.bin").getFullPathName() + "\n")) << f.output;

        auto flashed = launch ({ "flash", "~/fw.bin", "--simulate", "--no-log", "-q" });
        flashed.environment = missing.environment;
        flashed.folder = missing.folder;
        CliProcess fl (flashed);
        EXPECT_EQ (fl.finish (30000), 0) << home << fl.errors;
        EXPECT_TRUE (fl.lastLine().startsWith ("Update Sucess!")) << fl.output;
    }

    // No folder is made for a record: none named "~" from a path the shell left as written.
    ASSERT_TRUE (tilde.deleteRecursively());
    auto logged = launch ({ "flash", "x.bin", "--simulate", "--log", "~/r.log" });
    logged.folder = place.folder.getFullPathName().toStdString();
    ASSERT_TRUE (place.folder.getChildFile ("x.bin").replaceWithText ("plain image"));
    CliProcess lg (logged);
    EXPECT_EQ (lg.finish (30000), 0) << lg.errors;
    EXPECT_TRUE (lg.errors.contains ("cannot write the update's record ~/r.log")) << lg.errors;
    EXPECT_FALSE (tilde.exists());
}

// --json is JSON whatever the names hold: a bell, a line feed, an escape, a
// bidi override, in the file's name and in its description.
TEST (OutsideBytes, JsonStaysJsonForAnyName)
{
    const std::string hostile = "bell\a line\n esc\x1b[2J rlo\xe2\x80\xae zw\xe2\x80\x8b quote\" back\\ del\x7f";
    const auto text = juce::String::fromUTF8 (hostile.data(), (int) hostile.size());
    const std::vector<juce::uint8> description (hostile.begin(), hostile.end());
    TempFile image (readmeImage (0x40000, description, 512), "x.bin");
    const auto named = image.folder.getChildFile (text + ".bin");
    ASSERT_TRUE (image.file.copyFileTo (named));

    CliProcess cli ({ "inspect", named.getFullPathName(), "--json" });
    EXPECT_EQ (cli.finish (30000), 0) << cli.errors;
    ASSERT_EQ (linesOf (cli.output).size(), 1) << cli.output;

    const auto json = nlohmann::json::parse (cli.output.toStdString()); // throws on anything that is not JSON
    EXPECT_EQ (json["file"].get<std::string>(), named.getFullPathName().toStdString());
    EXPECT_EQ (json["description"].get<std::string>(), hostile);
    EXPECT_FALSE (cli.output.containsChar ('\x1b') || cli.output.containsChar ('\a') || cli.output.containsChar (0x202e));
}

// A description's escape sequences never reach the terminal, and its lines stay
// under their heading: none can pass for a field such as "SHA-256:".
TEST (OutsideBytes, DescriptionCannotOverwriteTheFields)
{
    const std::string forged = "ok\x1b[2J\x1b[1A\x1b[2K\nSHA-256:       0000\r\nlast";
    TempFile image (readmeImage (0x40000, { forged.begin(), forged.end() }, 512));

    CliProcess cli ({ "inspect", image.path() });
    EXPECT_EQ (cli.finish (30000), 0) << cli.errors;
    EXPECT_FALSE (cli.output.containsChar ('\x1b')) << cli.output;
    EXPECT_TRUE (cli.output.endsWith ("Description:\n  ok?[2J?[1A?[2K\n  SHA-256:       0000\n  last\n")) << cli.output;
    EXPECT_EQ (linesOf (cli.output).indexOf ("SHA-256:       0000"), -1);
}

// A line feed in a path splits no message: one message is one line.
TEST (OutsideBytes, LineFeedInAPathForgesNoLine)
{
    const juce::String path ("no\nUpdate Sucess!  Address:0x80800  TimeCnt:0s\n.bin");

    for (const auto& args : { juce::StringArray { "flash", path, "--simulate" }, juce::StringArray { "inspect", path },
                              juce::StringArray { "identify", "--port", path } })
    {
        CliProcess cli (args);
        const auto status = cli.finish (30000);
        EXPECT_TRUE (status == 3 || status == 4) << args[0] << " " << status;
        EXPECT_FALSE (anyLineStartsWith (cli.errors, "Update Sucess!")) << cli.errors;
        EXPECT_FALSE (anyLineStartsWith (cli.output, "Update Sucess!")) << cli.output;

        for (auto& line : linesOf (messagesIn (cli.errors)))
            EXPECT_TRUE (line.startsWith ("tonflasher-cli: ")) << line;
    }
}

// Format characters (a right-to-left override, a zero-width space) in a port's
// name reach neither the terminal nor the record.
TEST (OutsideBytes, FormatCharactersAreReplacedInLinesAndRecords)
{
    TempFile image (randomBytes (600));
    const auto socketPath = image.folder.getChildFile (juce::String::fromUTF8 ("dev\xe2\x80\xae"
                                                                               "ecived\xe2\x80\x8b.sock"))
                                .getFullPathName();
    const auto record = image.folder.getChildFile ("record.log");
    CliProcess device ({ "serve", socketPath });
    ASSERT_TRUE (device.waitForErrors ("until Ctrl-C", 10000)) << device.errors;

    CliProcess host ({ "flash", "--all", image.path(), "--port", socketPath, "--no-log" });
    EXPECT_EQ (host.finish (30000), 0) << host.errors;
    EXPECT_TRUE (host.output.contains ("dev?ecived?.sock")) << host.output;

    CliProcess logged ({ "flash", image.path(), "--port", socketPath, "--log", record.getFullPathName() });
    EXPECT_EQ (logged.finish (30000), 0) << logged.errors;

    for (auto* text : { &host.output, &host.errors, &logged.output, &logged.errors })
        EXPECT_FALSE (text->containsChar (0x202e) || text->containsChar (0x200b)) << *text;

    const auto written = record.loadFileAsString();
    EXPECT_TRUE (written.contains ("dev?ecived?.sock")) << written;
    EXPECT_FALSE (written.containsChar (0x202e) || written.containsChar (0x200b));

    device.signal (SIGINT);
    EXPECT_EQ (device.finish (10000), 0);
}

// No field of the record can begin a line of its own: a socket path holding a
// line feed and a "Result:" line stays within its field, in the record of an
// aborted update.
TEST (OutsideBytes, RecordFieldCannotBeginALine)
{
    TempFile image (randomBytes (600));
    const auto record = image.folder.getChildFile ("record.log");
    const auto socketPath = image.folder.getFullPathName() + "/\a\nResult: success (forged).sock";
    CliProcess device ({ "serve", socketPath, "--sim-abort", "2" });
    ASSERT_TRUE (device.waitForErrors ("until Ctrl-C", 10000)) << device.errors;

    CliProcess cli ({ "flash", image.path(), "--port", socketPath, "--log", record.getFullPathName() });
    EXPECT_EQ (cli.finish (30000), 6) << cli.errors;

    const auto written = record.loadFileAsString();
    ASSERT_TRUE (written.startsWith ("Tonflasher update record\n")) << cli.errors;
    EXPECT_FALSE (anyLineStartsWith (written, "Result: success")) << written;
    EXPECT_TRUE (anyLineStartsWith (written, "Result: aborted")) << written;
    EXPECT_TRUE (written.contains ("??Result: success (forged).sock")) << written;

    device.signal (SIGINT);
    EXPECT_EQ (device.finish (10000), 0);
}

// A value is quoted as it was typed, fullwidth digits and all.
TEST (OutsideBytes, ValuesAreQuotedAsTyped)
{
    CliProcess cli (launch ({ "flash", "fw.bin", "--address", "0x8\xef\xbc\x90"
                                                              "000" }));
    EXPECT_EQ (cli.finish (30000), 2);
    EXPECT_TRUE (cli.errors.contains (juce::String::fromUTF8 ("not \"0x8\xef\xbc\x90"
                                                              "000\"")))
        << cli.errors;
}

// A file whose status says 0 bytes and which holds more (/proc's) is neither
// flashed as an empty image nor described as one.
TEST (OutsideBytes, FileLongerThanItsStatusIsRefused)
{
    CliProcess inspect ({ "inspect", "/proc/version" });
    EXPECT_EQ (inspect.finish (30000), 4);
    EXPECT_EQ (messagesIn (inspect.errors), "tonflasher-cli: /proc/version: holds more than the 0 bytes its status gives (as /proc and /sys files do): its length is not known before it is read\n");
    EXPECT_TRUE (inspect.output.isEmpty());

    CliProcess flash ({ "flash", "/proc/version", "--simulate", "--no-log" });
    EXPECT_EQ (flash.finish (30000), 4) << flash.errors;
    EXPECT_FALSE (flash.output.contains ("Update Sucess!")) << flash.output;
    EXPECT_TRUE (flash.errors.contains ("/proc/version: holds more than the 0 bytes its status gives")) << flash.errors;
}

// Output that cannot be written is a failure, said in one line.
TEST (OutsideBytes, OutputThatCannotBeWrittenIsAFailure)
{
    TempFile image (randomBytes (600));

    for (const auto& args : { std::vector<std::string> { "inspect", image.path().toStdString() }, std::vector<std::string> { "list", "--json" },
                              std::vector<std::string> { "identify", "--simulate" }, std::vector<std::string> { "--help" } })
    {
        auto l = launch (args);
        l.stdoutPath = "/dev/full";
        CliProcess cli (l);
        EXPECT_EQ (cli.finish (30000), 1) << args[0];
        EXPECT_TRUE (cli.errors.endsWith ("tonflasher-cli: cannot write to standard output: No space left on device\n")) << cli.errors;
    }
}

// The working folder's name is bytes from outside too: JUCE took it on trust
// for every relative path.
TEST (OutsideBytes, WorkingFolderThatIsNotUtf8IsRefused)
{
    TempFile place (randomBytes (100));
    const auto folder = overlongName (place.folder.getFullPathName().toStdString());
    ASSERT_EQ (::mkdir (folder.c_str(), 0755), 0);

    auto l = launch ({ "inspect", place.path().toStdString() });
    l.folder = folder;
    CliProcess cli (l);
    const auto status = cli.finish (30000);
    ::rmdir (folder.c_str());

    EXPECT_EQ (status, 1);
    EXPECT_EQ (messagesIn (cli.errors), "tonflasher-cli: the working folder's name is not valid UTF-8: \"" + place.folder.getFullPathName() + "/" + overlongVisible() + "\"; run it from another folder\n");
}

// Standard output closed from the start is output lost, said as such; a
// reader that went away (| head) has had all it wanted.
TEST (OutsideBytes, ClosedOutputIsAFailureAndAReaderGoneIsNot)
{
    TempFile image (randomBytes (600));
    juce::ChildProcess shell;
    ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", "\"$0\" \"$@\" >&- ; echo \"exit $?\"", TONFLASHER_CLI_PATH, "inspect", image.path() }));
    const auto said = shell.readAllProcessOutput();
    EXPECT_TRUE (said.contains ("tonflasher-cli: cannot write to standard output: it is closed")) << said;
    EXPECT_TRUE (said.trim().endsWith ("exit 1")) << said;

    CliProcess gone ({ "inspect", image.path() });
    gone.closeOutput();
    EXPECT_EQ (gone.finish (30000), 0) << gone.errors;
    EXPECT_FALSE (gone.errors.contains ("cannot write")) << gone.errors;
}

// A file holding fewer bytes than its status gives (/sys) is refused too.
TEST (OutsideBytes, FileShorterThanItsStatusIsRefused)
{
    const juce::File sys ("/sys/devices/system/cpu/online");

    if (! sys.existsAsFile() || sys.getSize() <= sys.loadFileAsString().length())
        GTEST_SKIP() << "no /sys file whose status gives more than it holds";

    CliProcess inspect ({ "inspect", sys.getFullPathName() });
    EXPECT_EQ (inspect.finish (30000), 4);
    EXPECT_TRUE (inspect.errors.contains ("holds fewer than the " + juce::String (sys.getSize()) + " bytes its status gives")) << inspect.errors;
}

// Written where nothing fits, or into a folder that is not there, nothing is
// left behind, and nothing is called written.
TEST (OutsideBytes, OutputsThatCannotBeWrittenLeaveNothing)
{
    TempFile image (randomBytes (70000));
    const auto full = image.folder.getChildFile ("full");
    ASSERT_TRUE (full.createDirectory().wasOk());

    if (::mount ("tmpfs", full.getFullPathName().toRawUTF8(), "tmpfs", 0, "size=64k") != 0)
        GTEST_SKIP() << "mounting a small file system needs root";

    CliProcess samples ({ "samples", full.getChildFile ("s").getFullPathName() });
    CliProcess dump ({ "flash", image.path(), "--simulate", "--no-log", "--dump-flash", full.getChildFile ("d.bin").getFullPathName() });
    CliProcess log ({ "flash", image.path(), "--simulate", "--log", image.folder.getChildFile ("no/such/r.log").getFullPathName() });
    const auto samplesStatus = samples.finish (30000), dumpStatus = dump.finish (30000), logStatus = log.finish (30000);
    const auto left = full.findChildFiles (juce::File::findFilesAndDirectories, true);
    ::umount (full.getFullPathName().toRawUTF8());

    EXPECT_EQ (samplesStatus, 1) << samples.output;
    EXPECT_TRUE (samples.output.isEmpty()) << "no file named as written";
    EXPECT_EQ (dumpStatus, 1) << dump.errors;
    EXPECT_EQ (logStatus, 0) << "the update succeeded";
    EXPECT_TRUE (log.errors.contains ("cannot write the update's record " + image.folder.getChildFile ("no/such/r.log").getFullPathName())) << log.errors;
    EXPECT_FALSE (image.folder.getChildFile ("no").exists());
    EXPECT_TRUE (left.isEmpty()) << left[0].getFullPathName();
}

// A dump into a FIFO whose reader has stalled is not waited on past the first
// Ctrl-C, whichever thread the signal reaches.
TEST (OutsideBytes, CtrlCEndsAWriteToAStalledReader)
{
    TempFile image (randomBytes (70000));
    const auto fifo = image.folder.getChildFile ("dump.fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC); // never reads

    CliProcess cli ({ "flash", image.path(), "--simulate", "--no-log", "-q", "--dump-flash", fifo.getFullPathName() });
    ASSERT_TRUE (cli.waitForOutput ("Update Sucess!", 30000)) << cli.errors;

    // The FIFO full: the tool is blocked writing the rest.
    int pending = 0;

    for (int i = 0; i < 1000 && pending < 65536; ++i)
    {
        ::ioctl (reader, FIONREAD, &pending);
        juce::Thread::sleep (10);
    }

    ASSERT_GE (pending, 65536);
    cli.signal (SIGINT);
    EXPECT_EQ (cli.finish (10000), 130) << cli.errors;
    EXPECT_TRUE (cli.errors.contains ("cannot write " + fifo.getFullPathName())) << cli.errors;
    ::close (reader);
}

// What is there but no file (a folder, a socket, a FIFO) is named so by
// inspect as by flash; only what is not there "is not exists".
TEST (OutsideBytes, WhatIsNoFileIsNamedSo)
{
    TempFile place ({});
    const auto folder = place.folder.getChildFile ("folder.bin"), fifo = place.folder.getChildFile ("fifo.bin");
    const auto socketPath = place.folder.getChildFile ("socket.bin").getFullPathName();
    ASSERT_TRUE (folder.createDirectory().wasOk());
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    sockaddr_un address {};
    address.sun_family = AF_UNIX;
    std::strncpy (address.sun_path, socketPath.toRawUTF8(), sizeof (address.sun_path) - 1);
    const int socket = ::socket (AF_UNIX, SOCK_STREAM, 0);
    ASSERT_EQ (::bind (socket, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

    for (const auto& path : { folder.getFullPathName(), fifo.getFullPathName(), socketPath })
    {
        for (const auto& command : { juce::StringArray { "inspect", path }, juce::StringArray { "flash", path, "--simulate", "--no-log" } })
        {
            CliProcess cli (command);
            EXPECT_EQ (cli.finish (30000), 4) << command.joinIntoString (" ");
            EXPECT_TRUE (cli.errors.contains (path + ": not a regular file: its length is not known before it is read")) << cli.errors;
        }
    }

    CliProcess missing ({ "inspect", place.folder.getChildFile ("missing.bin").getFullPathName() });
    EXPECT_EQ (missing.finish (30000), 4);
    EXPECT_TRUE (missing.errors.contains ("missing.bin: File is not exists")) << missing.errors;
    ::close (socket);
}

// A write waiting for a reader that has stalled, stopped and continued on the
// way (Ctrl-Z, fg), loses none of it: the dump arrives whole once the reader reads.
TEST (OutsideBytes, StalledWriteStoppedAndContinuedLosesNothing)
{
    TempFile image (randomBytes (70000));
    const auto fifo = image.folder.getChildFile ("dump.fifo");
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);
    const int reader = ::open (fifo.getFullPathName().toRawUTF8(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    CliProcess cli ({ "flash", image.path(), "--simulate", "--no-log", "-q", "--dump-flash", fifo.getFullPathName() });
    ASSERT_TRUE (cli.waitForOutput ("Update Sucess!", 30000)) << cli.errors;

    int pending = 0;

    for (int i = 0; i < 1000 && pending < 65536; ++i)
    {
        ::ioctl (reader, FIONREAD, &pending);
        juce::Thread::sleep (10);
    }

    ASSERT_GE (pending, 65536);
    cli.signal (SIGSTOP);
    cli.signal (SIGCONT);

    // Read to the end: the writer closes once it has written all.
    size_t received = 0;
    char buffer[65536];
    pollfd p { reader, POLLIN, 0 };

    while (::poll (&p, 1, 10000) > 0)
    {
        const auto n = ::read (reader, buffer, sizeof (buffer));

        if (n == 0)
            break;

        received += n > 0 ? (size_t) n : 0;
    }

    EXPECT_EQ (received, 70000u);
    EXPECT_EQ (cli.finish (10000), 0) << cli.errors;
    ::close (reader);
}
