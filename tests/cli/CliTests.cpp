/*
 * Runs the built tonflasher-cli as a child process, with --simulate or a device served on a socket
 * where one is needed, and checks what a user or a script would see: exit status, printed lines,
 * the dumped flash and the update's record. cli() waits for the program to end and hands back its
 * standard output. CliProcess serves tests that act in mid-run: they wait for a line, then send a
 * signal, close the pipe or start a second program. Addresses in the expected lines count 16-bit
 * words, so an image of n bytes ends n / 2 above its start.
 */
#include "cli/CliProcess.h"
#include "support/TempFiles.h"

#include <juce_cryptography/juce_cryptography.h>

#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <gtest/gtest.h>

namespace
{
struct Run
{
    // Stays -1 when the program cannot be started, a value no test expects, so a missing program
    // fails the comparison.
    int exitCode = -1;
    juce::String output;

    juce::String lastLine() const
    {
        // Without trimEnd() the newline that ends the output would make an empty last line.
        auto lines = juce::StringArray::fromLines (output.trimEnd());
        return lines.isEmpty() ? juce::String() : lines[lines.size() - 1];
    }
};

// Runs tonflasher-cli with these arguments; its standard output only.
Run cli (juce::StringArray args)
{
    // args is a copy: the program's path goes in front here, while the caller's list, which tests
    // print when they fail, stays as it was.
    args.insert (0, TONFLASHER_CLI_PATH);
    juce::ChildProcess process;
    Run run;

    if (! process.start (args, juce::ChildProcess::wantStdOut))
        return run;

    // Read to the end before waiting: a program that fills the pipe blocks until someone reads,
    // and would then never exit.
    run.output = process.readAllProcessOutput();
    process.waitForProcessToFinish (60000);
    run.exitCode = (int) process.getExitCode();
    return run;
}

std::vector<juce::uint8> contentsOf (const juce::File& f)
{
    // A file that cannot be read leaves the block empty and gives an empty vector, so a dump that
    // was never written differs from an image that has bytes in it.
    juce::MemoryBlock block;
    f.loadFileAsData (block);
    const auto* p = static_cast<const juce::uint8*> (block.getData());
    return { p, p + block.getSize() };
}

// One run of flash on a 1000-byte image: the options to add, and how it has to end.
struct FlashCase
{
    const char* name;
    std::vector<const char*> options; // not a JUCE type: test parameters outlive JUCE's leak detector
    // The statuses these tests expect: 0 done, 2 bad usage, 3 no device or port, 4 file not
    // readable, 5 refused, 6 aborted, 7 timed out, 8 address out of range, 10 checksum mismatch,
    // 130 interrupted.
    int exitCode;
    // The start is enough, since a line may go on to a TimeCnt that depends on how fast the run
    // was.
    juce::String lastLinePrefix;
};

// GoogleTest finds this by the type's namespace and prints the name where it would otherwise dump
// the bytes of the struct.
void PrintTo (const FlashCase& c, std::ostream* os) { *os << c.name; }

class CliFlash : public testing::TestWithParam<FlashCase>
{};
} // namespace

TEST (Cli, FlashesTheSimulatedDeviceAndDumpsItsFlash)
{
    const auto image = randomBytes (70000, 5);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");

    const auto run = cli ({ "flash", file.path(), "--simulate", "--dump-flash", dump.getFullPathName() });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_TRUE (run.output.startsWith ("Target device: SyrnaveltSIM1\nWait Flash Erase...  Address:0x80000  TimeCnt:0s\n"));
    // 70000 bytes are 35000 words, 0x88b8; added to the default start address 0x80000 that is
    // 0x888b8.
    EXPECT_TRUE (run.lastLine().startsWith ("Update Sucess!  Address:0x888b8")) << run.lastLine();
    // Vectors compare by length too, so a dump with padding or a missing tail would fail here.
    EXPECT_EQ (contentsOf (dump), image);
}

// Started with its standard output and error closed (`>&-`), it writes its
// lines nowhere, never into a file or socket it opened itself, and ends.
TEST (Cli, ClosedStandardStreamsAreNotTakenByWhatItOpens)
{
    const auto image = randomBytes (70000, 6);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");

    for (auto* mode : { "--json", "-v" })
    {
        juce::ChildProcess shell;
        // "$0" is the program's path and "$@" the arguments after it. The closed streams apply to
        // timeout and what it runs, while echo still has the shell's own output to report the
        // status on. timeout sends its signal after 50 s and kills 5 s later, so the shell should
        // be done well within the 90 s below.
        ASSERT_TRUE (shell.start (juce::StringArray { "/bin/sh", "-c", "timeout -k 5 50 \"$0\" \"$@\" >&- 2>&-; echo \"exit $?\"", TONFLASHER_CLI_PATH,
                                                      "flash", file.path(), "--simulate", mode, "--dump-flash", dump.getFullPathName() }));
        // A program that hangs is ended by timeout (exit 124), never left behind.
        const bool ended = shell.waitForProcessToFinish (90000);

        // The assertion below leaves the test at once, so a shell that is still running has to be
        // ended first.
        if (! ended)
            shell.kill();

        ASSERT_TRUE (ended) << mode;
        EXPECT_EQ (shell.readAllProcessOutput().trim(), "exit 0") << mode;
        // An open takes the lowest free descriptor, so with 1 and 2 closed the dump itself could
        // become standard output. Printed lines would then land in it and show up here.
        EXPECT_EQ (contentsOf (dump), image) << mode;
    }
}

TEST (Cli, ReadmeImageBringsItsAddressAndOddImagesAPadByte)
{
    auto image = readmeImage (0x123, { 'x' }, 301);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");

    // The --address given here loses to the one in the image: the run ends just above 0x123, not
    // above 0x80000.
    const auto run = cli ({ "flash", file.path(), "--simulate", "--address", "0x80000", "--dump-flash", dump.getFullPathName() });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    // 0x123 plus 0x96 is 0x1b9: 0x96 is 150, the whole words in 301 bytes, so the half word at the
    // end is not counted in the printed address.
    EXPECT_TRUE (run.lastLine().startsWith ("Update Sucess!  Address:0x1b9")) << run.lastLine();
    // The flash is written in whole words, so the 302nd byte is filled with 0xff and belongs to
    // the expected dump.
    image.push_back (0xff);
    EXPECT_EQ (contentsOf (dump), image);
}

// An address has 28 bits, so the highest is 0x0fffffff. A start of 0x10080000 would be cut to
// 0x80000, and 0x0ffffff0 plus the 0x1f4 words of the image comes to 0x100001e4; both end with
// status 8.
TEST_P (CliFlash, EndsWithItsExitStatusAndLine)
{
    // 1000 bytes are 500 words, 0x1f4. "--address 100" is read as hexadecimal even without a
    // prefix, so the Success case ends at 0x100 + 0x1f4 = 0x2f4.
    TempFile file (randomBytes (1000));
    juce::StringArray args { "flash", file.path() };

    for (auto* option : GetParam().options)
        args.add (option);

    const auto run = cli (args);
    EXPECT_EQ (run.exitCode, GetParam().exitCode) << run.output;
    // A failed update shows how far the device had confirmed. With silence at message 3, message 1
    // was the block header and message 2 carried 256 bytes, 0x80 words, hence 0x80080. When the
    // device vanishes at message 2, no data is confirmed and the address is still 0x80000.
    EXPECT_TRUE (run.lastLine().startsWith (GetParam().lastLinePrefix)) << run.lastLine();
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Outcomes, CliFlash, testing::Values (
    FlashCase { "Success",   { "--simulate", "--address", "100" },                   0, "Update Sucess!  Address:0x2f4" },
    FlashCase { "Refused",   { "--simulate", "--sim-refuse", "1,2,3,4,5,6" },        5, "Update Fail,Nack!  Address:0x80000" },
    FlashCase { "Aborted",   { "--simulate", "--sim-abort", "2:0x11" },               6, "Update Fail,Abort!  Address:0x80000" },
    FlashCase { "TimedOut",  { "--simulate", "--sim-silent", "3" },                  7, "Update Fail,time out!  Address:0x80080" },
    FlashCase { "Vanished",  { "--simulate", "--sim-vanish", "2" },                  7, "Update Fail,time out!  Address:0x80000" },
    FlashCase { "Noise",     { "--simulate", "--sim-noise" },                        0, "Update Sucess!" },
    FlashCase { "NoSuchPort", { "--in", "no such port" },                            3, "" },
    FlashCase { "ChecksumDiffers", { "--simulate", "--sha256", "00000000000000000000000000000000000000000000000000000000000000ff" },
                                                                                     10, "Update Fail,checksum mismatch!  Address:0x80000  TimeCnt:0s" },
    // An address the 28-bit fields would cut is refused before anything is sent.
    FlashCase { "StartBeyondTheFields", { "--simulate", "--address", "0x10080000" }, 8, "Update Fail,address out of range!  Address:0x10080000  TimeCnt:0s" },
    FlashCase { "EndBeyondTheFields",   { "--simulate", "--address", "0x0ffffff0" }, 8, "Update Fail,address out of range!  Address:0xffffff0  TimeCnt:0s" }),
    [] (const testing::TestParamInfo<FlashCase>& param) { return std::string (param.param.name); });
// clang-format on

TEST (Cli, NoDeviceAnswering)
{
    TempFile file (randomBytes (10));

    // Without --simulate the program looks at the real MIDI ports, so this test needs a machine on
    // which no device answers.
    const auto identify = cli ({ "identify" });
    EXPECT_EQ (identify.exitCode, 3);
    EXPECT_EQ (identify.lastLine(), "No target device detected!");

    const auto flash = cli ({ "flash", file.path() });
    EXPECT_EQ (flash.exitCode, 3);
    EXPECT_EQ (flash.lastLine(), "No target device detected!");
}

TEST (Cli, BadFilesAndBadUsage)
{
    // A file that cannot be read has a status of its own, 4, apart from the 2 of a wrong command
    // line.
    EXPECT_EQ (cli ({ "flash", "/no/such/file.bin", "--simulate" }).exitCode, 4);
    EXPECT_EQ (cli ({ "inspect", "/no/such/file.bin" }).exitCode, 4);

    // No a.bin is made for these runs: status 2 instead of 4 shows that the arguments are judged
    // before the file is opened. Among the addresses, 0x8O000 has a letter O, and 0x100080000
    // needs 33 bits and would become 0x80000 if cut to 32.
    for (const auto& args : { juce::StringArray {}, juce::StringArray { "frobnicate" }, juce::StringArray { "flash" },
                              juce::StringArray { "list", "--sim-latency", "3" }, juce::StringArray { "flash", "a.bin", "--sim-abort", "2:5", "--simulate" },
                              juce::StringArray { "flash", "a.bin", "--sim-identity", "00", "--simulate" }, juce::StringArray { "list", "--bogus" },
                              juce::StringArray { "identify", "--address", "1" },
                              // A mistyped address is never read as another one.
                              juce::StringArray { "flash", "a.bin", "--address", "0x8O000" }, juce::StringArray { "flash", "a.bin", "--address", "zz" },
                              juce::StringArray { "flash", "a.bin", "--address", "0x" }, juce::StringArray { "flash", "a.bin", "--address", "0x100080000" },
                              // A checksum is all 64 digits of one, and belongs to flash.
                              juce::StringArray { "flash", "a.bin", "--sha256", "abc" }, juce::StringArray { "inspect", "a.bin", "--sha256", juce::String::repeatedString ("0", 64) },
                              // Several units belong to flash --all, which finds them itself, each stream once.
                              juce::StringArray { "identify", "--all" }, juce::StringArray { "flash", "a.bin", "--count", "2" },
                              juce::StringArray { "flash", "a.bin", "--port", "a", "--port", "b" }, juce::StringArray { "flash", "a.bin", "--all", "--in", "x" },
                              juce::StringArray { "flash", "a.bin", "--all", "--port", "a", "--port", "a" },
                              // One device by two paths is one stream too.
                              juce::StringArray { "flash", "a.bin", "--all", "--port", "/dev/null", "--port", "/dev/../dev/null" } })
    {
        const auto run = cli (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_TRUE (run.output.isEmpty()) << args.joinIntoString (" "); // usage goes to stderr
    }

    // What a run writes never overwrites the image it reads: by its path, or through a link.
    const auto image = randomBytes (1000, 8);
    TempFile file (image);
    const auto link = file.folder.getChildFile ("link.bin");
    ASSERT_TRUE (file.file.createSymbolicLink (link, true));

    // The last list names one file in two spellings, d.bin and ./d.bin, so comparing the arguments
    // as text would not catch it.
    for (const auto& args : { juce::StringArray { "flash", file.path(), "--simulate", "--log", file.path() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--log", link.getFullPathName() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--dump-flash", link.getFullPathName() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--dump-flash", "d.bin", "--log", "./d.bin" } })
    {
        const auto run = cli (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        // The status alone is not enough: opening the file for writing before refusing would
        // already have emptied it.
        EXPECT_EQ (contentsOf (file.file), image) << args.joinIntoString (" ");
    }

    // Help that was asked for is a success and goes to standard output, unlike the usage text
    // after a mistake.
    const auto help = cli ({ "--help" });
    EXPECT_EQ (help.exitCode, 0);
    EXPECT_TRUE (help.output.contains ("Exit status:"));
}

// Nor by a name made from an output (a unit's dump, PATH-1), a hard link, or
// two names for a file that does not exist yet.
TEST (Cli, OutputsNeverOverwriteTheImageOrEachOther)
{
    const auto image = randomBytes (1000, 8);
    // The image has the name that the first unit's dump gets: with two devices, --dump-flash
    // fw.bin would write to fw-1.bin.
    TempFile file (image, "fw-1.bin");
    const auto real = file.folder.getChildFile ("real");
    const auto alias = file.folder.getChildFile ("alias");
    const auto hard = file.folder.getChildFile ("hard.bin");
    ASSERT_TRUE (real.createDirectory());
    ASSERT_TRUE (real.createSymbolicLink (alias, true));
    // A hard link is a second name for the same file with no link to resolve, so the two paths
    // look unrelated and the files themselves must be compared.
    ASSERT_EQ (::link (file.path().toRawUTF8(), hard.getFullPathName().toRawUTF8()), 0);

    // The last two lists reach one place through the folder and through its link. "out" does not
    // exist yet, so there is no file to compare and the folders have to be resolved; with
    // "new/out" even the nearest folder is missing, and the search must go further up.
    for (const auto& args : { juce::StringArray { "flash", "--all", file.path(), "--simulate", "--sim-devices", "2", "--dump-flash", file.folder.getChildFile ("fw.bin").getFullPathName() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--log", hard.getFullPathName() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--log", alias.getFullPathName() + "/out", "--dump-flash", real.getFullPathName() + "/out" },
                              juce::StringArray { "flash", file.path(), "--simulate", "--log", alias.getFullPathName() + "/new/out", "--dump-flash", real.getFullPathName() + "/new/out" } })
    {
        const auto run = cli (args);
        EXPECT_EQ (run.exitCode, 2) << args.joinIntoString (" ");
        EXPECT_EQ (contentsOf (file.file), image) << args.joinIntoString (" ");
        // The refusal has to come before any output is created, not after a first one was opened.
        EXPECT_FALSE (real.getChildFile ("out").exists());
    }
}

TEST (Cli, IdentifyListAndInspect)
{
    // The eleven bytes 41 to 4b are the ASCII letters A to K, which identify prints as the
    // device's name.
    const auto identify = cli ({ "identify", "--simulate", "--sim-identity", "4142434445464748494a4b" });
    EXPECT_EQ (identify.exitCode, 0);
    EXPECT_EQ (identify.lastLine(), "ABCDEFGHIJK");

    const auto list = cli ({ "list", "--simulate" });
    EXPECT_EQ (list.exitCode, 0);
    EXPECT_TRUE (list.output.contains ("Tonflasher Simulator DFU-MIDI  [sim:DFU-MIDI:in]  matches \"DFU-MIDI\""));

    TempFile file (readmeImage (0x80000, { 'H', 'i' }, 1000));
    const auto inspect = cli ({ "inspect", file.path() });
    EXPECT_EQ (inspect.exitCode, 0);
    // The size is in words like the addresses: 1000 bytes show as 0x1f4.
    EXPECT_TRUE (inspect.output.contains ("Kind:          Readme image\nStart address: 0x80000\nsize: 0x1f4\nSHA-256:       ")) << inspect.output;
    EXPECT_TRUE (inspect.output.contains ("\nDescription:\n  Hi\n")) << inspect.output;

    const auto json = juce::JSON::parse (cli ({ "inspect", file.path(), "--json" }).output);
    EXPECT_EQ (json["kind"].toString(), "Readme image");
    // The address is a hexadecimal string in the JSON as well, in the same form as in the text
    // output.
    EXPECT_EQ (json["startAddress"].toString(), "0x80000");
}

// inspect shows the checksum that flash --sha256 takes, in either case.
TEST (Cli, ChecksumThatInspectShowsIsTheOneFlashTakes)
{
    const auto image = randomBytes (5000, 9);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");

    const auto inspect = cli ({ "inspect", file.path() });
    // The checksum's place, the fourth line, is part of what is tested. With fewer lines the index
    // gives an empty string, and the assertion below ends the test.
    const auto line = juce::StringArray::fromLines (inspect.output)[3];
    ASSERT_TRUE (line.startsWith ("SHA-256:       ")) << inspect.output;
    const auto sha256 = line.fromFirstOccurrenceOf ("SHA-256:       ", false, false);
    // Computed here from the bytes in memory, so the program's reading of the file is checked
    // along with its hashing.
    EXPECT_EQ (sha256, juce::SHA256 (image.data(), image.size()).toHexString());
    EXPECT_EQ (juce::JSON::parse (cli ({ "inspect", file.path(), "--json" }).output)["sha256"].toString(), sha256);

    // inspect prints the digits in lower case; passing them in upper case shows that the
    // comparison ignores case.
    const auto run = cli ({ "flash", file.path(), "--simulate", "--sha256", sha256.toUpperCase(), "--dump-flash", dump.getFullPathName() });
    EXPECT_EQ (run.exitCode, 0) << run.output;
    EXPECT_EQ (contentsOf (dump), image);

    // A file longer than the protocol can carry is never written, so never read through.
    ASSERT_EQ (::truncate (file.path().toRawUTF8(), (off_t) 1 << 30), 0);
    // truncate() makes the file 1 GiB long without writing data. That is 0x20000000 words, more
    // than 28-bit addresses can reach even from 0, and inspect still ends with 0 because it only
    // reports.
    const auto beyond = cli ({ "inspect", file.path() });
    EXPECT_EQ (beyond.exitCode, 0);
    EXPECT_TRUE (beyond.output.contains ("\nSHA-256:       (not computed: longer than the protocol can carry)\n")) << beyond.output;
}

TEST (Cli, JsonLinesEndWithTheResult)
{
    TempFile file (randomBytes (600));
    const auto run = cli ({ "flash", file.path(), "--simulate", "--json" });
    EXPECT_EQ (run.exitCode, 0);

    const auto lines = juce::StringArray::fromLines (run.output.trim());
    // Progress comes before the result, so there must be more than a few lines; the assertion also
    // guards the index of the last line below.
    ASSERT_GT (lines.size(), 3);

    for (auto& line : lines)
        EXPECT_TRUE (juce::JSON::parse (line).isObject()) << line;

    const auto result = juce::JSON::parse (lines[lines.size() - 1]);
    EXPECT_EQ (result["event"].toString(), "result");
    EXPECT_TRUE ((bool) result["success"]);
    // The result carries the same status the process exits with, so a reader of the lines need not
    // ask for it separately.
    EXPECT_EQ ((int) result["exitStatus"], 0);
    EXPECT_TRUE (result["status"].toString().startsWith ("Update Sucess!"));
}

TEST (Cli, PipeAsTheImageIsAReadErrorAndWritesNothing)
{
    // The empty file is not used; the object is here for its temporary folder.
    TempFile file ({});
    const auto fifo = file.folder.getChildFile ("pipe.bin");
    const auto dump = file.folder.getChildFile ("dump.bin");
    // Nothing ever opens the other end of this FIFO, so a plain open for reading would block for
    // good.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    // As `<(cat image.bin)` gives it: a pipe whose length nobody knows before reading it.
    CliProcess cli ({ "flash", "--simulate", "--dump-flash", dump.getFullPathName(), fifo.getFullPathName() });

    // A program stuck on the pipe would give -1 after 10 s; 4 means that it noticed and gave up by
    // itself.
    EXPECT_EQ (cli.finish (10000), 4) << cli.output;
    EXPECT_EQ (cli.lastLine(), "Update Fail,read error!  Address:0x80000  TimeCnt:0s");
    EXPECT_FALSE (cli.output.contains ("Update Sucess!"));
    // getSize() is 0 for a missing file as well as for an empty one, so either is accepted.
    EXPECT_EQ (dump.getSize(), 0);
}

TEST (Cli, CtrlCStopsTheUpdateAndExits130)
{
    TempFile file (randomBytes (64 * 1024));

    // The erase takes 60 s, which leaves ample time for the signal to arrive while the update is
    // waiting for it.
    CliProcess cli ({ "flash", "--simulate", "--sim-erase-ms", "60000", file.path() });
    // The signal is sent only after this line has appeared, when the update is known to have
    // begun.
    ASSERT_TRUE (cli.waitForOutput ("Wait Flash Erase...", 10000)) << cli.output;
    cli.signal (SIGINT);

    // The 5 s limit is far below the erase time, so the program must break off its wait to pass.
    EXPECT_EQ (cli.finish (5000), 130) << cli.output;
    // finish() also gives 130, 128 + 2, for a process that SIGINT killed outright. This last line
    // shows that the program stopped the update itself.
    EXPECT_TRUE (cli.lastLine().startsWith ("Update Fail,stopped!  Address:0x80000  TimeCnt:")) << cli.lastLine();
}

// Ctrl-C while --retry waits for the device: exit 130, and the record is kept.
TEST (Cli, CtrlCWhileWaitingToRetryKeepsTheRecord)
{
    TempFile file (randomBytes (4096));
    const auto log = file.folder.getChildFile ("record.log");

    // The device vanishes at message 3 and is given no time to return, so the single retry stays
    // in its 60 s wait until the signal comes.
    CliProcess cli ({ "flash", "--simulate", "--sim-vanish", "3", "--retry", "1", "--wait", "60", "--log", log.getFullPathName(), file.path() });
    ASSERT_TRUE (cli.waitForErrors ("waiting up to 60 s for a target device", 20000)) << cli.errors;
    cli.signal (SIGINT);

    EXPECT_EQ (cli.finish (10000), 130) << cli.errors;
    const auto record = log.loadFileAsString();
    // The record keeps the outcome of the attempt that was made: message 2 was confirmed, 0x80
    // words, before the device went away. The signal changes the exit status on the last line, not
    // this result.
    EXPECT_TRUE (record.contains ("\nResult: time-out (\"Update Fail,time out!  Address:0x80080")) << record;
    EXPECT_TRUE (record.endsWith ("\nExit status: 130\n")) << record;
}

TEST (Cli, SecondCtrlCEndsTheProgramAtOnce)
{
    TempFile file (randomBytes (64 * 1024));

    CliProcess cli ({ "flash", "--simulate", "--sim-erase-ms", "60000", file.path() });
    ASSERT_TRUE (cli.waitForOutput ("Wait Flash Erase...", 10000)) << cli.output;
    cli.signal (SIGINT);
    cli.signal (SIGINT);

    // The clock starts after both signals, so starting the program and reaching the erase are not
    // counted.
    const auto start = juce::Time::getMillisecondCounterHiRes();
    EXPECT_EQ (cli.finish (5000), 130);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 2000.0);
}

// `flash ... | head -3`: the reader goes away mid-update. The update goes on
// to its end, the device holds the whole image, and the exit status is the update's.
TEST (Cli, ClosedOutputPipeNeverStopsTheUpdate)
{
    const auto image = randomBytes (128 * 1024, 3);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");

    // 128 KiB take 512 data messages, and with -v the program goes on printing, so it will write
    // to the pipe after it has been closed.
    CliProcess cli ({ "flash", "-v", "--simulate", "--sim-latency", "2", "--dump-flash", dump.getFullPathName(), file.path() });
    ASSERT_TRUE (cli.waitForOutput ("File Write Start...", 20000)) << cli.output;
    cli.closeOutput();

    // A write to a pipe without a reader raises SIGPIPE, which by default ends the process;
    // finish() would then report 128 + 13 = 141.
    EXPECT_EQ (cli.finish (60000), 0) << cli.errors;
    EXPECT_EQ (contentsOf (dump), image);
}

// Unplugged while it erases a large image: noticed as the port leaves the
// lists, not after the whole erase limit (34 s for 1 MiB).
TEST (Cli, DeviceThatGoesAwayIsNoticedAtOnce)
{
    TempFile file (randomBytes (1024 * 1024));
    const auto start = juce::Time::getMillisecondCounterHiRes();

    // The device goes at its very first message, so nothing is confirmed and the address below is
    // still the start.
    CliProcess cli ({ "flash", "--simulate", "--sim-vanish", "1", file.path() });

    EXPECT_EQ (cli.finish (60000), 7) << cli.output << cli.errors;
    // 15 s leaves room for a slow machine and is still less than half of the 34 s limit.
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - start, 15000.0);
    EXPECT_TRUE (cli.lastLine().startsWith ("Update Fail,time out!  Address:0x80000  TimeCnt:")) << cli.lastLine();
    EXPECT_TRUE (cli.errors.contains ("tonflasher-cli: the device went away during the update")) << cli.errors;
}

// The file is inspected when the update begins, after the wait: a file
// rebuilt meanwhile is written at its own Readme address.
TEST (Cli, FileRebuiltDuringTheWaitIsWrittenAtItsNewAddress)
{
    // Both images are 1000 bytes long, so the address the run ends at tells which of them was
    // written.
    TempFile file (readmeImage (0x40000, { 'a' }, 1000));
    const auto socket = file.folder.getChildFile ("dfu.sock").getFullPathName();

    // Nothing listens at the socket yet, so the program has to wait for a device.
    CliProcess host ({ "flash", file.path(), "--port", socket, "--wait", "20" });
    ASSERT_TRUE (host.waitForErrors ("waiting up to 20 s for a target device", 20000)) << host.errors;

    const auto rebuilt = readmeImage (0x100000, { 'b' }, 1000);
    // The order matters: the program is already waiting when the file changes, and the device
    // appears only afterwards, so the update cannot begin with the old image.
    ASSERT_TRUE (file.file.replaceWithData (rebuilt.data(), rebuilt.size()));
    CliProcess device ({ "serve", socket });

    EXPECT_EQ (host.finish (30000), 0) << host.output << host.errors;
    // 0x100000 + 0x1f4 is 0x1001f4; the first image would have ended at 0x401f4.
    EXPECT_TRUE (host.lastLine().startsWith ("Update Sucess!  Address:0x1001f4  TimeCnt:")) << host.lastLine();
}

// Ports another program holds: each one is named, with what to do about it.
TEST (Cli, PortsHeldElsewhereAreNamed)
{
    // Both ports fail to open, and the errors must name the input and the output, not just the
    // first that failed.
    CliProcess run ({ "identify", "--simulate", "--sim-busy" });

    EXPECT_EQ (run.finish (30000), 3);
    for (auto* direction : { "input", "output" })
        EXPECT_TRUE (run.errors.contains (juce::String ("tonflasher-cli: Cannot open MIDI ") + direction + " \"Tonflasher Simulator DFU-MIDI\" (the system says only that it failed): "
                                                                                                           "another program (a DAW, an editor) may hold it. Close that program, then press \"refresh\" or run again.\n"))
            << run.errors;
}

// --retry writes the whole image again after the device fell silent or went
// away, once it answers again; never after a refusal or an abort.
namespace
{
struct RetryCase
{
    const char* name;
    // The device counts its messages on across attempts. With "--sim-silent 3,6,9" an attempt gets
    // a header and one data message through and then silence, three times over, and the last one
    // stops at 0x80080. Vanishing at message 5 leaves three data messages confirmed: 3 * 0x80 =
    // 0x180.
    std::vector<const char*> options;
    int exitCode;
    const char* lastLinePrefix;
    // Joined with ";". The first attempt prints no such line, and a retry prints it once the
    // device answers again, so a device that stays away adds none.
    const char* attempts;    // the attempt lines, in order
    bool imageWhole;         // the simulated flash holds the image
    bool overSocket = false; // the device is served on a socket (its --sim-* options go there), flashed with --port
};

void PrintTo (const RetryCase& c, std::ostream* os) { *os << c.name; }

class CliRetry : public testing::TestWithParam<RetryCase>
{};
} // namespace

TEST_P (CliRetry, EndsWithItsLastAttempt)
{
    // 32768 bytes are 0x4000 words, so a whole update ends at 0x84000.
    const auto image = randomBytes (32768, 3);
    TempFile file (image);
    const auto dump = file.folder.getChildFile ("dump.bin");
    const auto socketPath = file.folder.getChildFile ("midi.sock").getFullPathName();
    juce::StringArray args { "flash", file.path(), "-v" }, served { "serve", socketPath, "--dump-flash", dump.getFullPathName() };

    if (! GetParam().overSocket)
        args.addArray ({ "--simulate", "--dump-flash", dump.getFullPathName() });
    else
        args.addArray ({ "--port", socketPath });

    // Over a socket, the device's faults (each option with its value) go to the device.
    const auto& options = GetParam().options;

    for (size_t i = 0; i < options.size(); ++i)
    {
        // --retry and --wait concern the program that flashes, so they stay with it even when the
        // device is a process of its own.
        const bool devices = GetParam().overSocket && juce::String (options[i]).startsWith ("--sim-");
        (devices ? served : args).add (options[i]);

        // Takes the option's value along by stepping over it. A --sim- option without a value
        // would hand the device whatever follows, so a socket case must not use one.
        if (devices)
            served.add (options[++i]);
    }

    // Declared outside the block so that the device outlives the run; if an assertion leaves the
    // test early, its destructor kills the process.
    std::unique_ptr<CliProcess> device;

    if (GetParam().overSocket)
    {
        device = std::make_unique<CliProcess> (served);
        // Waits until the socket is being served, otherwise the program could look for its device
        // too early.
        ASSERT_TRUE (device->waitForErrors ("serving the simulated device", 10000)) << device->errors;
    }

    CliProcess run (args);
    EXPECT_EQ (run.finish (60000), GetParam().exitCode) << run.output << run.errors;

    if (device != nullptr)
    {
        // A served device runs until it is told to stop, and SIGINT is its regular end, with
        // status 0. Its dump is read only after it has exited.
        device->signal (SIGINT);
        ASSERT_EQ (device->finish (10000), 0) << device->errors;
    }

    EXPECT_TRUE (run.lastLine().startsWith (GetParam().lastLinePrefix)) << run.lastLine();

    juce::StringArray attempts;
    for (auto& line : juce::StringArray::fromLines (run.output))
        if (line.startsWith ("Attempt "))
            attempts.add (line);

    EXPECT_EQ (attempts.joinIntoString (";"), GetParam().attempts);
    // Compared in both directions: a case that expects a failure must also leave something other
    // than the whole image in the flash.
    EXPECT_EQ (contentsOf (dump) == image, GetParam().imageWhole);
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Cases, CliRetry, testing::Values (
    RetryCase { "BackAfterVanishing", { "--sim-vanish", "20:300", "--retry", "2" },                0, "Update Sucess!  Address:0x84000", "Attempt 2 of 3", true },
    RetryCase { "SilentEveryTime",    { "--sim-silent", "3,6,9", "--retry", "2" },                 7, "Update Fail,time out!  Address:0x80080", "Attempt 2 of 3;Attempt 3 of 3", false },
    RetryCase { "NeverBack",          { "--sim-vanish", "5", "--retry", "1", "--wait", "1" },      7, "Update Fail,time out!  Address:0x80180", "", false },
    RetryCase { "RefusalIsNotRetried", { "--sim-refuse", "1,2,3,4,5,6", "--retry", "2" },          5, "Update Fail,Nack!  Address:0x80000", "", false },
    // A stream whose device went away is opened anew for the next attempt.
    RetryCase { "BackOnItsSocket",    { "--sim-vanish", "20:300", "--retry", "2" },                0, "Update Sucess!  Address:0x84000", "Attempt 2 of 3", true, true }),
    [] (const testing::TestParamInfo<RetryCase>& param) { return std::string (param.param.name); });
// clang-format on

// Every update leaves a record; what it holds for a success, a refusal and a time-out.
namespace
{
struct RecordCase
{
    const char* name;
    std::vector<const char*> options;
    int exitCode;
    std::vector<const char*> lines; // each a line of the record, or the start of one
};

void PrintTo (const RecordCase& c, std::ostream* os) { *os << c.name; }

class CliRecord : public testing::TestWithParam<RecordCase>
{};
} // namespace

TEST_P (CliRecord, HoldsWhatSupportAsksFor)
{
    // 4096 bytes travel as one block header and 16 data messages of 256 bytes, and end at 0x80000
    // + 0x800. Refusing message 2, the first data message, makes 17 sent and 1 resend; refusing
    // messages 1 to 6 means that the header goes out six times, five of them resends, and no data
    // at all.
    const auto image = randomBytes (4096, 4);
    TempFile file (image);
    const auto log = file.folder.getChildFile ("record.log");
    juce::StringArray args { "flash", file.path(), "--simulate", "--log", log.getFullPathName() };

    for (auto* option : GetParam().options)
        args.add (option);

    CliProcess run (args);
    // Ends the test on a wrong status, as the record of another outcome would only add misleading
    // failures.
    ASSERT_EQ (run.finish (30000), GetParam().exitCode) << run.errors;

    const auto lines = juce::StringArray::fromLines (log.loadFileAsString());
    // Looks for a line anywhere in the record, so the order of the lines is not checked.
    auto has = [&lines] (const juce::String& start) {
        for (auto& line : lines)
            if (line.startsWith (start))
                return true;
        return false;
    };

    // What a record must hold whatever the outcome, successful or not; the lines of the case are
    // added below.
    std::vector<juce::String> expected { "Tonflasher update record",
                                         "* 0  Tonflasher Simulator DFU-MIDI  [sim:DFU-MIDI:in]  recognised by \"sim:DFU-MIDI:in\"",
                                         "Chosen: input \"Tonflasher Simulator DFU-MIDI\", output \"Tonflasher Simulator DFU-MIDI\" (discovery",
                                         "File: " + file.path(),
                                         "  4096 bytes, plain image, SHA-256 " + juce::SHA256 (image.data(), image.size()).toHexString(),
                                         "Start address: 0x80000",
                                         "Device: \"SyrnaveltSIM1\", identity reply F0 7E 7F 06 02 00 11 22 33 44 55 66 53 49 4D 31 F7",
                                         "Exit status: " + juce::String (GetParam().exitCode) };

    for (auto* line : GetParam().lines)
        expected.push_back (line);

    for (auto& line : expected)
        EXPECT_TRUE (has (line)) << "no line " << line << " in\n"
                                 << lines.joinIntoString ("\n");

    // A failed update says where its record is.
    EXPECT_EQ (run.errors.contains ("the update's record, to send with a support request: " + log.getFullPathName()), GetParam().exitCode != 0) << run.errors;
}

// clang-format off
INSTANTIATE_TEST_SUITE_P (Outcomes, CliRecord, testing::Values (
    RecordCase { "Success", {}, 0, { "Wire: 1 block headers and 16 data messages sent, 0 resends, 0 refusals, 0 other replies; reply time min",
                                     "Result: success (\"Update Sucess!  Address:0x80800  TimeCnt:" } },
    RecordCase { "Refusal", { "--sim-refuse", "2" }, 0, { "Wire: 1 block headers and 17 data messages sent, 1 resends, 1 refusals",
                                                          "Around a refusal:", "  +", "Result: success" } },
    RecordCase { "Refused", { "--sim-refuse", "1,2,3,4,5,6" }, 5, { "Wire: 6 block headers and 0 data messages sent, 5 resends, 6 refusals",
                                                                    "Result: refused (\"Update Fail,Nack!  Address:0x80000  TimeCnt:0s\")" } },
    RecordCase { "TimeOut", { "--sim-silent", "3" }, 7, { "  +2.0", "Around the end (time-out):",
                                                          "Result: time-out (\"Update Fail,time out!  Address:0x80080  TimeCnt:" } }),
    [] (const testing::TestParamInfo<RecordCase>& param) { return std::string (param.param.name); });
// clang-format on

// By default the record goes into the user's state folder; --no-log writes none.
TEST (Cli, RecordsGoIntoTheStateFolder)
{
    TempFile file (randomBytes (1000));
    const auto state = file.folder.getChildFile ("state");
    // Set in this process because CliProcess passes its environment on to the program, which then
    // keeps its records under the temporary folder and not in the user's own.
    ASSERT_EQ (setenv ("XDG_STATE_HOME", state.getFullPathName().toRawUTF8(), 1), 0);
    const auto folder = state.getChildFile ("tonflasher");

    CliProcess failed ({ "flash", file.path(), "--simulate", "--sim-silent", "2" });
    EXPECT_EQ (failed.finish (30000), 7);
    // Exactly one record, found by its pattern since the rest of the name is the program's choice.
    auto records = folder.findChildFiles (juce::File::findFiles, false, "update-*.log");
    ASSERT_EQ (records.size(), 1);
    EXPECT_TRUE (failed.errors.contains (records[0].getFullPathName())) << failed.errors;

    CliProcess quiet ({ "flash", file.path(), "--simulate", "--no-log" });
    EXPECT_EQ (quiet.finish (30000), 0);
    // Still the one record of the failed run: --no-log added nothing.
    EXPECT_EQ (folder.getNumberOfChildFiles (juce::File::findFiles), 1);
}

// --log writes through what it names, as a shell's ">" does: into a link's
// target, never a file of its own in place of the link; a FIFO that nobody
// reads is refused at once, and stays a FIFO.
TEST (Cli, LogIsWrittenThroughWhatItNames)
{
    TempFile file (randomBytes (1000));
    const auto target = file.folder.getChildFile ("target.log");
    const auto link = file.folder.getChildFile ("link.log");
    const auto fifo = file.folder.getChildFile ("fifo.log");
    // The target does not exist yet, so writing through the link has to create it.
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);
    // Opening a FIFO for writing normally waits for a reader, and none ever comes here.
    ASSERT_EQ (::mkfifo (fifo.getFullPathName().toRawUTF8(), 0600), 0);

    CliProcess throughLink ({ "flash", file.path(), "--simulate", "--log", link.getFullPathName() });
    EXPECT_EQ (throughLink.finish (30000), 0) << throughLink.errors;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_TRUE (target.loadFileAsString().startsWith ("Tonflasher update record\n"));

    CliProcess intoFifo ({ "flash", file.path(), "--simulate", "--log", fifo.getFullPathName() });
    // A record that cannot be written is reported on standard error but does not turn a successful
    // update into a failed one.
    EXPECT_EQ (intoFifo.finish (30000), 0) << "the update itself succeeded";
    EXPECT_TRUE (intoFifo.errors.contains ("tonflasher-cli: cannot write the update's record " + fifo.getFullPathName())) << intoFifo.errors;

    struct stat info
    {};
    // lstat() describes the name itself, so a regular file renamed over the FIFO would show.
    ASSERT_EQ (::lstat (fifo.getFullPathName().toRawUTF8(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
}

// A file's name is shown without its control characters: it cannot send an
// escape sequence to the terminal.
TEST (Cli, InspectShowsAFileNamePrintable)
{
    // The name holds the escape character and "[2J", the sequence with which a terminal clears its
    // screen.
    TempFile file (randomBytes (100, 9), "a\x1b[2J.bin");
    const auto run = cli ({ "inspect", file.path() });

    EXPECT_EQ (run.exitCode, 0) << run.output;
    // Only the escape character is replaced, one "?" for it; the printable rest of the sequence
    // stays.
    EXPECT_TRUE (run.output.contains ("a?[2J.bin\n")) << run.output;
    EXPECT_FALSE (run.output.containsChar ('\x1b'));
}

// A dump, and the sample files, are written through what they name as well:
// a link stays a link, a device stays a device (as root, JUCE's own writing
// renamed a file of its own over /dev/null).
TEST (Cli, DumpIsWrittenThroughWhatItNames)
{
    const auto image = randomBytes (1000, 4);
    TempFile file (image);
    const auto target = file.folder.getChildFile ("target.bin");
    const auto link = file.folder.getChildFile ("link.bin");
    const auto device = file.folder.getChildFile ("null");
    ASSERT_EQ (::symlink (target.getFullPathName().toRawUTF8(), link.getFullPathName().toRawUTF8()), 0);

    // --no-log keeps the record out of the way, so the dump is the one output these runs are asked
    // for.
    CliProcess throughLink ({ "flash", file.path(), "--simulate", "--no-log", "--dump-flash", link.getFullPathName() });
    EXPECT_EQ (throughLink.finish (30000), 0) << throughLink.errors;
    EXPECT_TRUE (link.isSymbolicLink());
    EXPECT_EQ (contentsOf (target), image);

    // 1, 3 is the number of /dev/null on Linux. A node of the test's own takes the risk, not the
    // one the system depends on. Without the right to make it the test ends as skipped, after the
    // link has been checked.
    if (::mknod (device.getFullPathName().toRawUTF8(), S_IFCHR | 0666, makedev (1, 3)) != 0)
        GTEST_SKIP() << "making a device node needs root";

    // Once for an update that succeeds and once for one that gets no answer, as a dump may be
    // asked for in either.
    for (const auto& args : { juce::StringArray { "flash", file.path(), "--simulate", "--no-log", "--dump-flash", device.getFullPathName() },
                              juce::StringArray { "flash", file.path(), "--simulate", "--sim-silent", "1", "--no-log", "--dump-flash", device.getFullPathName() } })
    {
        CliProcess intoDevice (args);
        // The status is left unchecked here, since the two runs end differently and what counts is
        // the node afterwards.
        intoDevice.finish (30000);

        struct stat info
        {};
        ASSERT_EQ (::lstat (device.getFullPathName().toRawUTF8(), &info), 0);
        EXPECT_TRUE (S_ISCHR (info.st_mode)) << args.joinIntoString (" ");
    }
}
