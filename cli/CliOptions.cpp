/*
 * Turns the command line into one CliOptions value, or into a single sentence that says what is
 * wrong with it. parse first walks the arguments from left to right, checking and storing each
 * value on its own; the checks after that loop judge the combinations, so options may come in any
 * order. The small parsers before it accept exact digits within fixed ranges, so a typo is refused
 * and not read as some other number. The first failure ends the parse with nullopt, so half-filled
 * options never reach the caller. The text in usage repeats the limits checked here and has to
 * change with them.
 */
#include "cli/CliOptions.h"
#include "cli/ExitCodes.h"
#include "midi/RawMidiStream.h"
#include "midi/SerialLine.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

namespace
{
// Nine digits at most keep the number within an int: 999999999 fits, while ten digits might not. A
// sign is not a digit, so negative numbers fail too, and `value` is left alone on failure.
bool parseCount (const juce::String& text, int& value)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    value = text.getIntValue();
    return true;
}

// Messages are counted from 1, so 0 is refused, although `value` has been overwritten by then.
bool parseMessageNumber (const juce::String& text, int& value)
{
    return parseCount (text, value) && value >= 1;
}

// Comparing the first and last position of the point allows none (both -1) or one: "1.5" passes,
// "1.2.3" has points at 1 and 3 and fails. Signs and exponents such as "1e3" fail on their
// characters. The callers also use it for seconds and for a wire rate.
bool parseMilliseconds (const juce::String& text, double& value)
{
    if (text.isEmpty() || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;

    value = text.getDoubleValue();
    return value <= 1.0e7;
}

// Hexadecimal needs its 0x, so "10" is ten and "0x10" is sixteen, while "7f" fails. The limit is
// 0x7f, the largest MIDI data byte: "0x7f" and "127" pass, "0x80" and "128" do not.
bool parseCode (const juce::String& text, int& value)
{
    if (text.startsWithIgnoreCase ("0x"))
    {
        const auto digits = text.substring (2);

        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        value = digits.getHexValue32();
        return value <= 0x7f;
    }

    return parseCount (text, value) && value <= 0x7f;
}

// Sets `error` itself, because it can fail in two ways. Bytes before a bad one have already been
// stored, which does no harm as the caller then gives up the whole parse.
bool parseIdentity (const juce::String& text, SimulatedDevice::Identity& identity, juce::String& error)
{
    if (text.length() != 22 || ! text.containsOnly ("0123456789abcdefABCDEF"))
    {
        error = "--sim-identity needs 22 hexadecimal digits (11 bytes)";
        return false;
    }

    for (int i = 0; i < 11; ++i)
    {
        // Two digits make one byte: i = 3 reads the characters at 6 and 7. Anything from 0x80 up
        // would be a MIDI status byte and could not stand inside a System Exclusive message.
        const auto byte = text.substring (2 * i, 2 * i + 2).getHexValue32();

        if (byte > 0x7f)
        {
            error = "--sim-identity bytes are MIDI data bytes: each must be 00 to 7f";
            return false;
        }

        identity[(size_t) i] = (juce::uint8) byte;
    }

    return true;
}

// This list decides whether an option takes the argument after it. A new option needs an entry
// here or in `flags`, and a branch in parse as well: with the entry alone it would be accepted and
// then ignored.
const juce::StringArray optionsWithValues { "--address", "--sha256", "--in", "--out", "--port", "--baud", "--wait", "--retry", "--count", "--log", "--dump-flash",
                                            "--sim-devices", "--sim-identity", "--sim-latency", "--sim-erase-ms", "--sim-wire-rate",
                                            "--sim-refuse", "--sim-abort", "--sim-silent", "--sim-late", "--sim-vanish",
                                            "--sim-identity-first", "--sim-faults-on" };

const juce::StringArray flags { "--json", "-q", "--quiet", "-v", "--verbose", "--trace", "--simulate", "--sim-noise", "--sim-busy", "--no-log", "--all",
                                "--help", "-h", "--version" };

const juce::StringArray commands { "list", "identify", "inspect", "flash", "samples", "serve" };

// The numbers go into a set, so "3,5,3" gives 3 and 5, and giving the option again adds to them.
// Blanks round a number are trimmed, but an empty item, as in "3,,5", fails.
bool parseMessageList (const juce::String& value, std::set<int>& numbers)
{
    for (auto& item : juce::StringArray::fromTokens (value, ",", {}))
    {
        int n = 0;

        if (! parseMessageNumber (item.trim(), n))
            return false;

        numbers.insert (n);
    }

    return true;
}

// N:VALUE, with the value read by `parseValue`; N alone when the value may be left out.
template <typename Value, typename Parse>
bool parseNumbered (const juce::String& text, bool valueOptional, int& n, Value& value, Parse parseValue)
{
    // Without a colon upToFirstOccurrenceOf returns the whole text, so "4" and "4:100" both give N
    // = 4.
    if (! parseMessageNumber (text.upToFirstOccurrenceOf (":", false, false), n))
        return false;

    // When the value is left out, `value` keeps what the caller put there, so the caller's initial
    // value is the default.
    if (! text.containsChar (':'))
        return valueOptional;

    // "4:" fails even where the value is optional, since the parsers passed in refuse an empty
    // text.
    return parseValue (text.fromFirstOccurrenceOf (":", false, false), value);
}
} // namespace

// `error` is set when nullopt is returned. A result with help or version set has not been through
// the checks of command and combinations, so the caller has to look at those two first.
std::optional<CliOptions> CliOptions::parse (const juce::StringArray& args, juce::String& error)
{
    CliOptions o;
    juce::StringArray positional;
    bool simOptionSeen = false;
    int outputOptions = 0;

    // Returns nullopt so that a check can store its reason and leave parse in one statement.
    auto fail = [&error] (const juce::String& why) -> std::optional<CliOptions> {
        error = why;
        return std::nullopt;
    };

    for (int i = 0; i < args.size(); ++i)
    {
        auto arg = args[i];
        juce::String value;

        if (arg == "--")
        {
            // Everything after "--" is positional, which lets a file name begin with a dash: flash
            // -- -image.bin.
            for (++i; i < args.size(); ++i)
                positional.add (args[i]);

            break;
        }

        // A lone "-" counts as a positional argument, not as an option.
        if (! arg.startsWith ("-") || arg == "-")
        {
            positional.add (arg);
            continue;
        }

        // The text is split at the first "=", so a value may hold more of them: --log=a=b.txt
        // gives "a=b.txt". From here on `arg` is the bare name, and both ways of writing an option
        // run through the same branches.
        if (arg.startsWith ("--") && arg.containsChar ('='))
        {
            value = arg.fromFirstOccurrenceOf ("=", false, false);
            arg = arg.upToFirstOccurrenceOf ("=", false, false);

            if (! optionsWithValues.contains (arg))
                return fail (arg + " takes no value");
        }
        else if (optionsWithValues.contains (arg))
        {
            // The next argument is taken whatever it looks like, so --in -x names a port "-x".
            // Moving `i` on here also keeps the loop from reading the value again as an argument.
            if (++i >= args.size())
                return fail (arg + " needs a value");

            value = args[i];
        }
        else if (! flags.contains (arg))
        {
            return fail ("unknown option " + arg);
        }

        // The dash at the end of the prefix matters: --simulate does not start with "--sim-", so
        // it does not count as one of the options that need it.
        simOptionSeen = simOptionSeen || arg.startsWith ("--sim-");

        // clang-format off
        if (arg == "--help" || arg == "-h")       o.help = true;
        else if (arg == "--version")              o.version = true;
        else if (arg == "--json")               { o.output = Output::json; ++outputOptions; }
        else if (arg == "-q" || arg == "--quiet") { o.output = Output::quiet; ++outputOptions; }
        else if (arg == "-v" || arg == "--verbose") { o.output = Output::verbose; ++outputOptions; }
        else if (arg == "--trace")                o.trace = true;
        else if (arg == "--simulate")             o.simulate = true;
        else if (arg == "--sim-noise")            o.simFaults.noise = true;
        else if (arg == "--sim-busy")             o.simBusy = true;
        else if (arg == "--no-log")               o.noLog = true;
        else if (arg == "--all")                  o.all = true;
        else if (arg == "--log")                  o.logPath = value;
        else if (arg == "--in")                   o.inputPort = value;
        else if (arg == "--out")                  o.outputPort = value;
        else if (arg == "--port")                 o.streamPaths.add (value);
        else if (arg == "--dump-flash")           o.dumpFlashPath = value;
        else if (arg == "--address")
        // clang-format on
        {
            // A typo must never become another address: only 0x and hex digits.
            const auto address = StartAddress::parseStrict (value);

            if (! address)
                return fail ("--address needs a hexadecimal word address such as 0x80000, not \"" + value + "\"");

            // The flag tells a given 0x80000 from the default of the same value, so that --address
            // can be refused for commands other than flash.
            o.address = *address;
            o.addressGiven = true;
        }
        else if (arg == "--sha256")
        {
            const auto checksum = ImageChecksum::parse (value);

            if (! checksum)
                return fail ("--sha256 needs the image's SHA-256 as 64 hexadecimal digits, not \"" + value + "\"");

            o.sha256 = *checksum;
        }
        else if (arg == "--baud")
        {
            // The count is parsed first, so the platform is asked about a speed only when the text
            // was a number.
            if (! parseCount (value, o.baudRate) || ! SerialLine::isSupportedBaudRate (o.baudRate))
                return fail ("--baud needs a speed this platform can set, such as 31250, not \"" + value + "\"");

            o.baudGiven = true;
        }
        else if (arg == "--wait")
        {
            // The parser only checks the form of the number; here it means seconds, up to 86400,
            // which is one day.
            if (! parseMilliseconds (value, o.waitSeconds) || o.waitSeconds > 86400.0)
                return fail ("--wait needs a number of seconds, not \"" + value + "\"");
        }
        else if (arg == "--retry")
        {
            // 0 is accepted and means a single attempt, the same as leaving the option out.
            if (! parseCount (value, o.retries) || o.retries > 100)
                return fail ("--retry needs a number of further attempts from 0 to 100, not \"" + value + "\"");
        }
        else if (arg == "--count")
        {
            // 0 is refused because the checks below take a unitCount above 0 as the sign that
            // --count was given.
            if (! parseCount (value, o.unitCount) || o.unitCount < 1 || o.unitCount > 64)
                return fail ("--count needs a number of units from 1 to 64, not \"" + value + "\"");
        }
        else if (arg == "--sim-faults-on")
        {
            // Only the fixed range can be checked here. Whether that device exists depends on
            // --sim-devices, which may come later, so it is compared after the loop.
            if (! parseCount (value, o.simFaultsOn) || o.simFaultsOn < 1 || o.simFaultsOn > 8)
                return fail ("--sim-faults-on needs the number of a simulated device from 1 to 8, not \"" + value + "\"");
        }
        else if (arg == "--sim-devices")
        {
            if (! parseCount (value, o.simDevices) || o.simDevices < 1 || o.simDevices > 8)
                return fail ("--sim-devices needs a number from 1 to 8, not \"" + value + "\"");
        }
        else if (arg == "--sim-identity")
        {
            // parseIdentity has already written its reason, and calling fail would replace it.
            if (! parseIdentity (value, o.simSettings.identity, error))
                return std::nullopt;
        }
        else if (arg == "--sim-latency" || arg == "--sim-erase-ms" || arg == "--sim-wire-rate")
        {
            // One range serves all three, though the last is a rate and not a time. The
            // conditional below yields the chosen field itself, not a copy, so the assignment goes
            // into the settings.
            double number = 0;

            if (! parseMilliseconds (value, number))
                return fail (arg + " needs a number, not \"" + value + "\"");

            (arg == "--sim-latency"    ? o.simSettings.replyLatencyMs
             : arg == "--sim-erase-ms" ? o.simSettings.eraseMsPer64k
                                       : o.simSettings.wireBytesPerSecond) = number;
        }
        else if (arg == "--sim-refuse" || arg == "--sim-silent")
        {
            // The option's name picks the set to fill; the two sets are separate, so one message
            // number can be in both.
            if (! parseMessageList (value, arg == "--sim-refuse" ? o.simFaults.refuse : o.simFaults.silent))
                return fail (arg + " needs message numbers from 1, not \"" + value + "\"");
        }
        else if (arg == "--sim-abort")
        {
            // `code` starts as the default, which "--sim-abort 4" keeps; "--sim-abort 4:0x10"
            // replaces it with 16.
            int n = 0, code = SimulatedDevice::defaultAbortCode;

            if (! parseNumbered (value, true, n, code, parseCode))
                return fail ("--sim-abort needs N or N:CODE (CODE 0 to 0x7f), not \"" + value + "\"");

            // These two replies have faults of their own or are the normal answer, so an abort
            // with one of them would not test an abort.
            if (code == 0x05 || code == 0x06)
                return fail ("--sim-abort: codes 5 (acknowledge) and 6 (refuse) are not aborts");

            o.simFaults.abort[n] = code;
        }
        else if (arg == "--sim-late" || arg == "--sim-identity-first")
        {
            // A late reply means nothing without its delay, so MS is required there. For
            // --sim-identity-first it may be left out, and `ms` stays 0.
            const bool late = arg == "--sim-late";
            int n = 0;
            double ms = 0;

            if (! parseNumbered (value, ! late, n, ms, parseMilliseconds))
                return fail (arg + (late ? " needs N:MS" : " needs N or N:MS") + ", not \"" + value + "\"");

            (late ? o.simFaults.late : o.simFaults.identityFirst)[n] = ms;
        }
        else if (arg == "--sim-vanish")
        {
            // Both values are written straight into the faults, so a missing MS leaves backAfterMs
            // at its default.
            if (! parseNumbered (value, true, o.simFaults.vanishAt, o.simFaults.backAfterMs, parseMilliseconds))
                return fail ("--sim-vanish needs N or N:MS, not \"" + value + "\"");
        }
    }

    // StringArray returns an empty string for an index it does not have, so without --port the
    // path is empty, which the checks below read as not given.
    o.streamPath = o.streamPaths[0];

    // Help and version need no command, so they leave before the first check for one. An option
    // that is wrong in itself has already failed in the loop, even next to --help.
    if (o.help || o.version)
        return o;

    if (positional.isEmpty())
        return fail ("no command given");

    o.command = positional[0];

    if (! commands.contains (o.command))
        return fail ("unknown command \"" + o.command + "\"");

    // These commands take one argument after their name. It is a directory for samples and a
    // stream for serve, but all of them keep it in `file`.
    const bool takesPath = o.command == "inspect" || o.command == "flash" || o.command == "samples" || o.command == "serve";
    const bool serve = o.command == "serve";

    // The command itself is counted: "flash a.bin" has 2 positional arguments, "list" has 1, and
    // "flash a.bin b.bin" fails with 3.
    if (positional.size() != (takesPath ? 2 : 1))
        return fail (takesPath ? o.command + " needs exactly one " + (o.command == "samples" ? "DIR" : serve ? "PATH"
                                                                                                             : "FILE")
                               : o.command + " takes no arguments");

    if (takesPath)
        o.file = positional[1];

    if (outputOptions > 1)
        return fail ("--quiet, --verbose and --json exclude each other");

    if (serve && (o.simulate || o.streamPath.isNotEmpty() || o.inputPort.isNotEmpty() || o.outputPort.isNotEmpty()))
        return fail ("serve is the simulated device itself: it takes no --simulate, --port, --in or --out");

    // Without this check a forgotten --simulate would let a command with simulator options go on
    // to real ports. serve is exempt, as it is the simulated device.
    if ((simOptionSeen || o.dumpFlashPath.isNotEmpty()) && ! o.simulate && ! serve)
        return fail ("--sim-* options and --dump-flash need --simulate");

    if (o.all && o.command != "flash")
        return fail ("--all belongs to flash");

    if (o.unitCount > 0 && ! o.all)
        return fail ("--count belongs to flash --all");

    if (o.streamPaths.size() > 1 && ! o.all)
        return fail ("--port names one stream; several belong to flash --all");

    // By its path, or by the device behind it: /dev/ttyUSB0 and its link under
    // /dev/serial/by-id are one line, and two readers would split its bytes.
    for (int i = 1; i < o.streamPaths.size(); ++i)
    {
        // indexOf finds the first place of a path. For a path not seen before that is i itself; a
        // smaller index means an earlier --port had the same text.
        if (o.streamPaths.indexOf (o.streamPaths[i]) < i)
            return fail ("--port " + o.streamPaths[i] + " is given twice: a stream is one unit");

        // An empty identity skips the comparison, since two paths without one would otherwise
        // count as the same device. Such paths are then told apart by their text alone.
        const auto identity = RawMidiStream::deviceIdentityOf (o.streamPaths[i]);

        for (int j = 0; j < i && identity.isNotEmpty(); ++j)
            if (RawMidiStream::deviceIdentityOf (o.streamPaths[j]) == identity)
                return fail ("--port " + o.streamPaths[i] + " and --port " + o.streamPaths[j] + " name the same device: a stream is one unit");
    }

    if (o.all && (o.inputPort.isNotEmpty() || o.outputPort.isNotEmpty()))
        return fail ("flash --all finds every unit itself: it takes no --in or --out");

    if (o.all && o.retries > 0)
        return fail ("--retry belongs to a flash of one device, not to --all");

    if (o.all && o.logPath.isNotEmpty())
        return fail ("--log FILE names one record; with --all each unit writes its own into the records' folder");

    // Both numbers are final here, so --sim-faults-on 3 --sim-devices 2 fails in either order.
    // Otherwise the faults would be set for a device that is not there and the run would show
    // none.
    if (o.simFaultsOn > o.simDevices)
        return fail ("--sim-faults-on names simulated device " + juce::String (o.simFaultsOn) + " of " + juce::String (o.simDevices));

    if (o.simulate && o.streamPath.isNotEmpty())
        return fail ("--simulate and --port exclude each other");

    if (o.streamPath.isNotEmpty() && (o.inputPort.isNotEmpty() || o.outputPort.isNotEmpty()))
        return fail ("--port replaces --in and --out");

    // serve has its path in `file` and not in streamPath, so it has to be named here for its
    // serial line to have a speed.
    if (o.baudGiven && o.streamPath.isEmpty() && ! serve)
        return fail ("--baud belongs to --port and serve");

    if (o.addressGiven && o.command != "flash")
        return fail ("--address belongs to flash");

    if (o.sha256.isNotEmpty() && o.command != "flash")
        return fail ("--sha256 belongs to flash");

    if (o.retries > 0 && o.command != "flash")
        return fail ("--retry belongs to flash");

    // Only flash writes a record, so either option with another command is refused instead of
    // being silently ignored.
    if ((o.noLog || o.logPath.isNotEmpty()) && o.command != "flash")
        return fail ("--log and --no-log belong to flash");

    if (o.noLog && o.logPath.isNotEmpty())
        return fail ("--no-log and --log FILE exclude each other");

    // Judged by the value, so --wait 0 passes with any command; it asks for no waiting, which is
    // the same as not giving it.
    if (o.waitSeconds > 0.0 && o.command != "identify" && o.command != "flash")
        return fail ("--wait belongs to identify and flash");

    // serve works on the single stream it is given, so it has no place for a second device.
    if (serve && o.simDevices != 1)
        return fail ("serve is one device: --sim-devices belongs to --simulate");

    return o;
}

juce::String CliOptions::usage()
{
    // In a raw string the line breaks, quotes and backslashes are printed as they stand. It ends
    // at the first closing parenthesis followed directly by a double quote, so the text itself
    // must not contain that pair.
    return R"(usage: tonflasher-cli COMMAND [OPTIONS]

Writes a firmware image into a USB-MIDI device over MIDI System Exclusive.

Commands:
  list                  list the MIDI inputs and outputs; '*' marks the ports
                        discovery picks, '+' every other target candidate
                          tonflasher-cli list
  identify              find the target device and print its name (with
                        several candidates, the name each one answers with)
                          tonflasher-cli identify --wait 10
  inspect FILE          show a firmware file's kind, description, size line,
                        SHA-256 and, for a Readme image, its start address
                          tonflasher-cli inspect firmware.bin
  flash FILE            write FILE into the target device
                          tonflasher-cli flash firmware.bin --address 0x80000
  samples DIR           write sample firmware files into DIR
                          tonflasher-cli samples samples
  serve PATH            be the simulated device on a raw MIDI byte stream:
                        the device side of a USB MIDI gadget
                        (/dev/snd/midiC*D*), a serial line, or a Unix domain
                        socket to listen at; runs until Ctrl-C, then exits 0
                          tonflasher-cli serve /tmp/dfu.sock --sim-latency 1

Choosing the device:
  --in N|NAME           the MIDI input to use: its number in 'list', its name
                        or identifier, or a part of its name (in any case)
                        that no other input has (default: discovery)
  --out N|NAME          the MIDI output to use, likewise
  --port PATH           use a raw MIDI byte stream as input and output: an
                        ALSA raw MIDI device (/dev/snd/midiC*D*), a serial
                        line or a Unix domain socket; with flash --all, once
                        for each unit
  --baud RATE           a serial line's speed (default 31250, DIN MIDI's)
  --wait SECONDS        identify and flash: wait up to SECONDS for a target
                        device to appear and answer
  Discovery takes the first input and output whose identifier holds one of
  the target patterns (on Linux: the USB ids of the port's card and the
  port's name). flash refuses to guess when several ports are candidates.

Flashing:
  --address HEX         start address in 16-bit words: hexadecimal digits,
                        with or without 0x (default 0x80000); a Readme image
                        brings its own
  --sha256 HEX          write the file only if its SHA-256 is HEX (as inspect
                        shows it); the bytes compared are the bytes sent
  --all                 write FILE into every target candidate that answers
                        (each pair that identify lists), all at once, each
                        through its own ports; a candidate that does not
                        answer is left alone. Ends with a table of the units;
                        the exit status is 0 when every unit succeeded, else
                        the status of the first unit in the list that failed
                          tonflasher-cli flash --all firmware.bin --count 4
  --count N             with --all: N units must answer (with --wait, wait up
                        to SECONDS until N do), or nothing is written
  --retry N             when the device stops answering or goes away during
                        the update, wait for it to answer again (up to
                        --wait SECONDS, default 30) and write the whole image
                        again, up to N more times; the last attempt decides
                        the exit status
  --log FILE            write the update's record (ports, device, image,
                        status lines, the wire in summary, the result) to
                        FILE; by default every update writes one into
                        ~/.local/state/tonflasher ($XDG_STATE_HOME/tonflasher;
                        on Windows %LOCALAPPDATA%\Tonflasher), the newest 50
                        kept, and a failed one says where
  --no-log              write no record

Output:
  (default)             on a terminal, a progress bar; otherwise the phases,
                        a line at each 10% of the image and the final status
                        line as the window shows it
  -q, --quiet           the final status line and errors only
  -v, --verbose         every status line
  --json                one JSON object per line, for scripts
  --trace               every MIDI message sent and received, in hex, with
                        milliseconds since the start, on standard error
  -h, --help            this text
  --version             the version

Trying without hardware:
  --simulate            attach the simulated device before discovery
  --sim-devices N       attach N simulated devices (1 to 8)
  --sim-identity HEX    its 11 identity bytes (22 hexadecimal digits)
  --sim-latency MS      its reply latency
  --sim-erase-ms MS     its erase time per started 64 KiB
  --sim-wire-rate B/S   its wire rate in bytes per second (DIN MIDI: 3125)
  Faults, by message number (block headers and data messages counted from 1,
  resends included):
  --sim-refuse N[,N..]  refuse these messages
  --sim-abort N[:CODE]  answer message N with an abort code (default 0x7f)
  --sim-silent N[,N..]  do not answer these messages
  --sim-late N:MS       answer message N MS milliseconds late
  --sim-identity-first N[:MS]
                        answer message N first with an identity reply, and
                        MS milliseconds later with the reply itself
  --sim-vanish N[:MS]   unplug on receiving message N (and plug back in MS
                        milliseconds later)
  --sim-faults-on N     only simulated device N has the faults above
  --sim-noise           send foreign and malformed MIDI between replies
  --sim-busy            its ports are listed but cannot be opened, as while
                        another program holds them
  --dump-flash PATH     after the run, write what the simulated flash holds
                        of the last block announced (the words written,
                        little-endian)

Exit status:
  0    success ("Update Sucess!" for flash)
  1    other failure
  2    bad command line, or a port named or found ambiguously
  3    no target device answered, or a named port does not exist
  4    the firmware file is missing, unreadable, not a regular file or too
       large
  5    the device refused a message once too often ("Update Fail,Nack!")
  6    the device aborted the update ("Update Fail,Abort!")
  7    the device stopped answering ("Update Fail,time out!")
  8    the image would reach beyond the 28-bit word addresses
  9    the file changed between its inspection and the update ("Update
       Fail,file changed!"); nothing was written
  10   the file's SHA-256 is not the one --sha256 gave ("Update Fail,checksum
       mismatch!"); nothing was written
  130  interrupted (Ctrl-C)
)";
}
