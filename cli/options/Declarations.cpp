/*
 * Describes the command line as data: one table of commands, and one of sections holding options
 * and notes. Each option carries a `take` function that reads its text with the small readers at
 * the top, stores the value in CliOptions and returns an empty string, or else a message saying
 * what it needs. Both tables are built on first use and then stay fixed, which lets options() hand
 * out pointers into them and namesOf() turn a mask of commands into words. Rules that involve
 * several values are in checkTogether, which has to run after the options have been taken.
 */
#include "cli/options/Declarations.h"
#include "midi/RawMidiStream.h"
#include "midi/SerialLine.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

// Every command and option of tonflasher-cli, each in one place.
namespace Declarations
{
namespace
{
//==============================================================================
// How values are read. Each returns false for a text that is not one.
bool readCount (const juce::String& text, int& value)
{
    // Digits only, so a sign or a space is refused and the result is never negative. Nine digits
    // at most keeps the largest, 999999999, within an int; ten could overflow. On failure `value`
    // is left as it was.
    if (text.isEmpty() || ! text.containsOnly ("0123456789") || text.length() > 9)
        return false;

    value = text.getIntValue();
    return true;
}

bool readCountIn (const juce::String& text, int low, int high, int& value)
{
    // Read into a local first, so that an out-of-range number never reaches the caller's field:
    // with limits 1 to 64, "65" is refused and the field keeps its default.
    int n = 0;

    if (! readCount (text, n) || n < low || n > high)
        return false;

    value = n;
    return true;
}

// Messages are counted from 1, so "0" is refused. By then it has already been written to `value`,
// so a caller must not use `value` after false.
bool readMessageNumber (const juce::String& text, int& value)
{
    return readCount (text, value) && value >= 1;
}

bool readMilliseconds (const juce::String& text, double& value)
{
    // Needs a digit, and allows nothing but digits and one point. The two index searches agree
    // when there is one point or none (both -1): "1.5" and ".5" pass, while "1.2.3" (1 against 3),
    // ".", "-1" and "1e3" do not.
    if (! text.containsAnyOf ("0123456789") || ! text.containsOnly ("0123456789.") || text.indexOfChar ('.') != text.lastIndexOfChar ('.'))
        return false;

    value = text.getDoubleValue();
    // The ceiling is checked after storing, so a refused number is still in `value`. Options
    // counted in seconds or bytes per second use this reader too; it fixes the form of the number,
    // not its unit.
    return value <= 1.0e7;
}

// Reads a code from 0 to 127, either as 0x with one or two hexadecimal digits or as plain decimal.
// "0x7f" and "127" give the same value, "0x80" is 128 and too large, and "7f" without its prefix
// is refused instead of being guessed at.
bool readCode (const juce::String& text, int& value)
{
    if (text.startsWithIgnoreCase ("0x"))
    {
        const auto digits = text.substring (2);

        if (digits.isEmpty() || digits.length() > 2 || ! digits.containsOnly ("0123456789abcdefABCDEF"))
            return false;

        value = digits.getHexValue32();
        return value <= 0x7f;
    }

    return readCount (text, value) && value <= 0x7f;
}

bool readMessageList (const juce::String& value, std::set<int>& numbers)
{
    // Items are trimmed, so "3, 7" works, while the empty item in "3,,7" fails the whole list.
    // Numbers before a bad item are already in the set by then. A number given twice counts once.
    for (auto& item : juce::StringArray::fromTokens (value, ",", {}))
    {
        int n = 0;

        if (! readMessageNumber (item.trim(), n))
            return false;

        numbers.insert (n);
    }

    return true;
}

// N:VALUE, with the value read by `readValue`; N alone when the value may be left out.
template <typename Value, typename Read>
bool readNumbered (const juce::String& text, bool valueOptional, int& n, Value& value, Read readValue)
{
    // Without a colon this takes the whole text, so "5" and "5:20" both give 5.
    if (! readMessageNumber (text.upToFirstOccurrenceOf (":", false, false), n))
        return false;

    // `value` is not touched here, so whatever the caller initialised it with becomes the default
    // for N alone.
    if (! text.containsChar (':'))
        return valueOptional;

    // Everything after the first colon goes to the reader. "5:" passes on an empty text and
    // "5:1:2" passes on "1:2"; the readers used here, readCode and readMilliseconds, refuse both.
    return readValue (text.fromFirstOccurrenceOf (":", false, false), value);
}

// Unlike the readers above, returns the message itself, empty on success, because there are two
// different mistakes to explain. Bytes are stored as they are read, so a failure partway leaves
// `identity` partly changed.
juce::String readIdentity (const juce::String& text, DeviceIdentity& identity)
{
    if (text.length() != 22 || ! text.containsOnly ("0123456789abcdefABCDEF"))
        return "needs 22 hexadecimal digits (11 bytes)";

    for (int i = 0; i < 11; ++i)
    {
        // Two digits make one byte: i = 0 takes characters 0 and 1, i = 10 takes 20 and 21, the
        // last of the 22.
        const auto byte = text.substring (2 * i, 2 * i + 2).getHexValue32();

        // In MIDI a byte with its top bit set is a status byte and cannot occur as data inside a
        // System Exclusive message, so 80 to ff are refused.
        if (byte > 0x7f)
            return "bytes are MIDI data bytes: each must be 00 to 7f";

        identity[(size_t) i] = (juce::uint8) byte;
    }

    return {};
}

// Builds the common refusal, for example: needs a number of seconds, not "abc". It does not name
// the option, so that has to be added by whoever shows it.
juce::String notA (const juce::String& what, const juce::String& value)
{
    return "needs " + what + ", not \"" + value + "\"";
}

//==============================================================================
// Shorthands for the declarations below.
using Take = std::function<juce::String (CliOptions&, const juce::String&)>;

// Commands combine with | and are tested with &, so each needs a bit of its own. Another command
// added to this mask gains all the options declared with it below.
constexpr unsigned devices = list | identify | flash; // the commands that attach simulated devices
constexpr unsigned playing = devices | serve;         // ... and serve, which plays one

// Wraps a plain setter as a `take` that ignores its text and cannot fail. `value` stays unset,
// which is what distinguishes a flag's declaration from one made by option().
OptionDeclaration flag (juce::StringArray names, unsigned commands, juce::String help, std::function<void (CliOptions&)> set)
{
    OptionDeclaration d;
    d.names = std::move (names);
    d.commands = commands;
    d.help = std::move (help);
    // The setter is captured by copy because the declaration outlives this call.
    d.take = [set] (CliOptions& o, const juce::String&) {
        set (o);
        return juce::String();
    };
    return d;
}

// Fills in what every option with a value has. The rarer fields (kind, needs, excludes,
// repeatable, example) keep their defaults until with() or fault() changes them.
OptionDeclaration option (juce::StringArray names, juce::String value, unsigned commands, juce::String help, Take take)
{
    OptionDeclaration d;
    d.names = std::move (names);
    d.value = std::move (value);
    d.commands = commands;
    d.help = std::move (help);
    d.take = std::move (take);
    return d;
}

// Works on its own copy and returns it, so calls can be nested inside the table. Changes that
// assign a list replace what was there, which matters when it is combined with fault().
OptionDeclaration with (OptionDeclaration d, std::function<void (OptionDeclaration&)> change)
{
    change (d);
    return d;
}

NoteDeclaration note (juce::String text, juce::String label = {})
{
    // The label comes first in NoteDeclaration but last among the parameters, so that a note
    // without a label can leave it out.
    return { std::move (label), std::move (text) };
}

// A faults option of the simulated device: needs --simulate where there is one.
OptionDeclaration fault (OptionDeclaration d)
{
    // Adds to the list instead of assigning it, so needs set further in are kept. Keep fault()
    // outermost: a with() around it that assigned `needs` would drop this entry.
    d.needs.add ("--simulate");
    return d;
}

//==============================================================================
std::vector<Section> declare()
{
    // Sections and their items keep the order written here, and options() returns them in that
    // order too.
    std::vector<Section> s;

    // clang-format off
    s.push_back ({ "Choosing the device:", {
        with (option ({ "--in" }, "N|NAME", identify | flash,
                      "the MIDI input to use: its number in 'list', its name or identifier, or a part of its name (in any case) that no other input has (default: discovery)",
                      [] (CliOptions& o, const juce::String& v) { o.ports.inputPort = v; return juce::String(); }),
              [] (OptionDeclaration& d) { d.kind = ValueKind::inputPort; }),
        with (option ({ "--out" }, "N|NAME", identify | flash, "the MIDI output to use, likewise",
                      [] (CliOptions& o, const juce::String& v) { o.ports.outputPort = v; return juce::String(); }),
              [] (OptionDeclaration& d) { d.kind = ValueKind::outputPort; }),
        with (option ({ "--port" }, "PATH", devices,
                      "use a raw MIDI byte stream as input and output: an ALSA raw MIDI device (/dev/snd/midiC*D*), a serial line or a Unix domain socket; with flash --all, once for each unit",
                      [] (CliOptions& o, const juce::String& v) { o.ports.streamPaths.add (v); return juce::String(); }),
              [] (OptionDeclaration& d) { d.kind = ValueKind::path; d.repeatable = true; d.excludes = { "--in", "--out", "--simulate" }; }),
        with (option ({ "--baud" }, "RATE", devices | serve, "a serial line's speed (default 31250, DIN MIDI's)",
                      [] (CliOptions& o, const juce::String& v) {
                          // The order matters: the platform is asked only about text that was a
                          // number. The speed is already stored by then, so an unsupported one is
                          // rejected by the returned message alone.
                          return readCount (v, o.ports.baudRate) && SerialLine::isSupportedBaudRate (o.ports.baudRate)
                                   ? juce::String() : notA ("a speed this platform can set, such as 31250", v); }),
              [] (OptionDeclaration& d) { d.kind = ValueKind::speed; d.needs = { "--port" }; }),
        option ({ "--wait" }, "SECONDS", identify | flash, "identify and flash: wait up to SECONDS for a target device to appear and answer",
                [] (CliOptions& o, const juce::String& v) {
                    // The reader's own ceiling of ten million is far too wide for a wait, so this
                    // adds a limit of 86400 seconds, one day.
                    return readMilliseconds (v, o.ports.waitSeconds) && o.ports.waitSeconds <= 86400.0 ? juce::String() : notA ("a number of seconds", v); }),
        note ("Discovery takes the first input and output whose identifier holds one of the target patterns (on Linux: the USB ids of the port's card and the port's name). flash refuses to guess when several ports are candidates."),
    } });

    s.push_back ({ "Flashing:", {
        option ({ "--address" }, "HEX", flash,
                "start address in 16-bit words: hexadecimal digits, with or without 0x (default 0x80000); a Readme image brings its own",
                [] (CliOptions& o, const juce::String& v) {
                    // A typo must never become another address: only 0x and hex digits.
                    const auto address = StartAddress::parseStrict (v);

                    // Returns before anything is stored, so a refused text leaves both the default
                    // address and `addressGiven` alone.
                    if (! address)
                        return notA ("a hexadecimal word address such as 0x80000", v);

                    // `addressGiven` is kept beside the value because typing the default, 0x80000,
                    // would otherwise look the same as giving no address.
                    o.flash.address = *address;
                    o.flash.addressGiven = true;
                    return juce::String(); }),
        option ({ "--sha256" }, "HEX", flash,
                "write the file only if its SHA-256 is HEX (as inspect shows it); the bytes compared are the bytes sent",
                [] (CliOptions& o, const juce::String& v) {
                    // What gets stored is the parsed checksum, not the text as typed, so that
                    // later comparisons see one spelling. A refused text clears the field, and
                    // only the returned message reports it.
                    const auto checksum = ImageChecksum::parse (v);
                    o.flash.sha256 = checksum.value_or (juce::String());
                    return checksum ? juce::String() : notA ("the image's SHA-256 as 64 hexadecimal digits", v); }),
        with (flag ({ "--all" }, flash,
                    "write FILE into every target candidate that answers (each pair that identify lists), all at once, each through its own ports; a candidate that does not answer is left alone. Ends with a table of the units; the exit status is 0 when every unit succeeded, else the status of the first unit in the list that failed",
                    [] (CliOptions& o) { o.flash.all = true; }),
              [] (OptionDeclaration& d) { d.excludes = { "--in", "--out", "--log" }; d.example = "tonflasher-cli flash --all firmware.bin --count 4"; }),
        with (option ({ "--count" }, "N", flash, "with --all: N units must answer (with --wait, wait up to SECONDS until N do), or nothing is written",
                      [] (CliOptions& o, const juce::String& v) {
                          // Starts at 1 because 0 in `unitCount` already means any number of
                          // units; "--count 0" is refused instead of silently asking for that.
                          return readCountIn (v, 1, 64, o.flash.unitCount) ? juce::String() : notA ("a number of units from 1 to 64", v); }),
              [] (OptionDeclaration& d) { d.needs = { "--all" }; }),
        option ({ "--retry" }, "N", flash,
                "when the device stops answering or goes away during the update, wait for it to answer again (up to --wait SECONDS, default 30) and write the whole image again, up to N more times; the last attempt decides the exit status. With --all, each unit on its own while the others go on",
                [] (CliOptions& o, const juce::String& v) {
                    // Counts further attempts, so 2 allows three in all. Zero is accepted and
                    // equals the default.
                    return readCountIn (v, 0, 100, o.flash.retries) ? juce::String() : notA ("a number of further attempts from 0 to 100", v); }),
        with (option ({ "--log" }, "FILE", flash,
                      "write the update's record (ports, device, image, status lines, the wire in summary, the result) to FILE; by default every update writes one into ~/.local/state/tonflasher ($XDG_STATE_HOME/tonflasher; on Windows %LOCALAPPDATA%\\Tonflasher), the newest 50 kept, and a failed one says where",
                      [] (CliOptions& o, const juce::String& v) { o.flash.logPath = v; return juce::String(); }),
              [] (OptionDeclaration& d) { d.kind = ValueKind::path; d.excludes = { "--no-log" }; }),
        flag ({ "--no-log" }, flash, "write no record", [] (CliOptions& o) { o.flash.noLog = true; }),
    } });

    // The lists in `excludes` and `needs` refer to options by their long names: --quiet rules out
    // "--verbose", never "-v". Renaming a long option means changing it in those lists as well.
    s.push_back ({ "Output:", {
        note ("on a terminal, a progress bar; otherwise the phases, a line at each 10% of the image and the final status line as the window shows it", "(default)"),
        with (flag ({ "-q", "--quiet" }, identify | flash, "the final status line and errors only", [] (CliOptions& o) { o.output.style = OutputOptions::Style::quiet; }),
              [] (OptionDeclaration& d) { d.excludes = { "--verbose", "--json" }; }),
        with (flag ({ "-v", "--verbose" }, identify | flash, "every status line", [] (CliOptions& o) { o.output.style = OutputOptions::Style::verbose; }),
              [] (OptionDeclaration& d) { d.excludes = { "--quiet", "--json" }; }),
        with (flag ({ "--json" }, list | identify | inspect | flash | serve, "one JSON object per line, for scripts", [] (CliOptions& o) { o.output.style = OutputOptions::Style::json; }),
              [] (OptionDeclaration& d) { d.excludes = { "--quiet", "--verbose" }; }),
        flag ({ "--trace" }, identify | flash | serve, "every MIDI message sent and received, in hex, with milliseconds since the start, on standard error",
              [] (CliOptions& o) { o.output.trace = true; }),
        flag ({ "-h", "--help" }, everyCommand, "this text", [] (CliOptions& o) { o.help = true; }),
        flag ({ "--version" }, everyCommand, "the version", [] (CliOptions& o) { o.version = true; }),
    } });

    // Most items here are wrapped in fault(), which ties them to --simulate. The exception is
    // --simulate itself, which instead rules out --port.
    s.push_back ({ "Trying without hardware:", {
        with (flag ({ "--simulate" }, devices, "attach the simulated device before discovery", [] (CliOptions& o) { o.simulation.simulate = true; }),
              [] (OptionDeclaration& d) { d.excludes = { "--port" }; }),
        fault (option ({ "--sim-devices" }, "N", devices, "attach N simulated devices (1 to 8)",
                       [] (CliOptions& o, const juce::String& v) {
                           return readCountIn (v, 1, 8, o.simulation.devices) ? juce::String() : notA ("a number from 1 to 8", v); })),
        fault (option ({ "--sim-identity" }, "HEX", playing, "its 11 identity bytes (22 hexadecimal digits)",
                       [] (CliOptions& o, const juce::String& v) { return readIdentity (v, o.simulation.settings.identity); })),
        fault (option ({ "--sim-latency" }, "MS", playing, "its reply latency",
                       [] (CliOptions& o, const juce::String& v) {
                           return readMilliseconds (v, o.simulation.settings.replyLatencyMs) ? juce::String() : notA ("a number", v); })),
        fault (option ({ "--sim-erase-ms" }, "MS", playing, "its erase time per started 64 KiB",
                       [] (CliOptions& o, const juce::String& v) {
                           return readMilliseconds (v, o.simulation.settings.eraseMsPer64k) ? juce::String() : notA ("a number", v); })),
        fault (option ({ "--sim-wire-rate" }, "B/S", playing, "its wire rate in bytes per second (DIN MIDI: 3125)",
                       [] (CliOptions& o, const juce::String& v) {
                           // Reads a byte rate with the same number rules as the times above. The
                           // 3125 in the help follows from DIN MIDI's 31250 bits per second at ten
                           // bits a byte: start, eight data, stop.
                           return readMilliseconds (v, o.simulation.settings.wireBytesPerSecond) ? juce::String() : notA ("a number", v); })),
        note ("Faults, by message number (block headers and data messages counted from 1, resends included):"),
        fault (option ({ "--sim-refuse" }, "N[,N..]", playing, "refuse these messages",
                       [] (CliOptions& o, const juce::String& v) {
                           return readMessageList (v, o.simulation.faults.refuse) ? juce::String() : notA ("message numbers from 1", v); })),
        fault (option ({ "--sim-abort" }, "N[:CODE]", playing, "answer message N with an abort code (default 0x7f)",
                       [] (CliOptions& o, const juce::String& v) {
                           // These start values are the defaults: "3" aborts message 3 with 0x7f,
                           // and "3:0x10" replaces the code. Being locals, they keep a refused
                           // text out of the faults.
                           int n = 0, code = 0x7f;

                           if (! readNumbered (v, true, n, code, readCode))
                               return notA ("N or N:CODE (CODE 0 to 0x7f)", v);

                           // These two codes are ordinary answers, so "3:5" would not simulate an
                           // abort. The check follows the parsing, so "3:0x05" and "3:5" are
                           // caught alike.
                           if (code == 0x05 || code == 0x06)
                               return juce::String ("codes 5 (acknowledge) and 6 (refuse) are not aborts");

                           o.simulation.faults.abort[n] = code;
                           return juce::String(); })),
        fault (option ({ "--sim-silent" }, "N[,N..]", playing, "do not answer these messages",
                       [] (CliOptions& o, const juce::String& v) {
                           return readMessageList (v, o.simulation.faults.silent) ? juce::String() : notA ("message numbers from 1", v); })),
        fault (option ({ "--sim-late" }, "N:MS", playing, "answer message N MS milliseconds late",
                       [] (CliOptions& o, const juce::String& v) {
                           int n = 0;
                           double ms = 0;

                           // The delay is required here: "4" alone is refused, and "4:250" gives n
                           // = 4 and ms = 250.
                           if (! readNumbered (v, false, n, ms, readMilliseconds))
                               return notA ("N:MS", v);

                           o.simulation.faults.late[n] = ms;
                           return juce::String(); })),
        fault (option ({ "--sim-identity-first" }, "N[:MS]", playing,
                       "answer message N first with an identity reply, and MS milliseconds later with the reply itself",
                       [] (CliOptions& o, const juce::String& v) {
                           int n = 0;
                           double ms = 0;

                           // The time may be left out, in which case `ms` stays 0 and no extra
                           // delay is recorded between the two replies.
                           if (! readNumbered (v, true, n, ms, readMilliseconds))
                               return notA ("N or N:MS", v);

                           o.simulation.faults.identityFirst[n] = ms;
                           return juce::String(); })),
        fault (option ({ "--sim-vanish" }, "N[:MS]", playing, "unplug on receiving message N (and plug back in MS milliseconds later)",
                       [] (CliOptions& o, const juce::String& v) {
                           // Reads straight into the fault fields, so N alone leaves `backAfterMs`
                           // as DeviceFaults initialises it.
                           auto& f = o.simulation.faults;
                           return readNumbered (v, true, f.vanishAt, f.backAfterMs, readMilliseconds) ? juce::String() : notA ("N or N:MS", v); })),
        fault (option ({ "--sim-faults-on" }, "N", devices, "only simulated device N has the faults above",
                       [] (CliOptions& o, const juce::String& v) {
                           // Checks only against 8, the most that --sim-devices allows. Whether
                           // that many are attached cannot be known yet, as --sim-devices may come
                           // later on the line; checkTogether compares the two.
                           return readCountIn (v, 1, 8, o.simulation.faultsOn) ? juce::String() : notA ("the number of a simulated device from 1 to 8", v); })),
        fault (flag ({ "--sim-noise" }, playing, "send foreign and malformed MIDI between replies", [] (CliOptions& o) { o.simulation.faults.noise = true; })),
        fault (flag ({ "--sim-busy" }, devices, "its ports are listed but cannot be opened, as while another program holds them",
                     [] (CliOptions& o) { o.simulation.busy = true; })),
        fault (with (option ({ "--dump-flash" }, "PATH", flash | serve,
                             "after the run, write what the simulated flash holds of the last block announced (the words written, little-endian)",
                             [] (CliOptions& o, const juce::String& v) { o.simulation.dumpFlashPath = v; return juce::String(); }),
                     [] (OptionDeclaration& d) { d.kind = ValueKind::path; })),
    } });
    // clang-format on

    return s;
}
} // namespace

// Built once, on the first call, and constant from then on, so the reference stays good for the
// rest of the run. The order of the rows is also the order in which namesOf lists commands.
const std::vector<CommandDeclaration>& commands()
{
    // clang-format off
    static const std::vector<CommandDeclaration> all {
        { list,     "list",     {},     ValueKind::text,      "list the MIDI inputs and outputs; '*' marks the ports discovery picks, '+' every other target candidate",
                                                              "tonflasher-cli list" },
        { identify, "identify", {},     ValueKind::text,      "find the target device and print its name (with several candidates, the name each one answers with)",
                                                              "tonflasher-cli identify --wait 10" },
        { inspect,  "inspect",  "FILE", ValueKind::imageFile, "show a firmware file's kind, description, size line, SHA-256 and, for a Readme image, its start address",
                                                              "tonflasher-cli inspect firmware.bin" },
        { flash,    "flash",    "FILE", ValueKind::imageFile, "write FILE into the target device",
                                                              "tonflasher-cli flash firmware.bin --address 0x80000" },
        { samples,  "samples",  "DIR",  ValueKind::folder,    "write sample firmware files into DIR",
                                                              "tonflasher-cli samples samples" },
        { serve,    "serve",    "PATH", ValueKind::path,      "be the simulated device on a raw MIDI byte stream: the device side of a USB MIDI gadget (/dev/snd/midiC*D*), a serial line, or a Unix domain socket to listen at; runs until Ctrl-C, then exits 0",
                                                              "tonflasher-cli serve /tmp/dfu.sock --sim-latency 1" },
    };
    // clang-format on

    return all;
}

const std::vector<Section>& sections()
{
    // A local static runs declare() at the first call instead of at program start, and C++ makes
    // that initialisation happen once even with several threads. Later calls return the same
    // objects.
    static const std::vector<Section> all = declare();
    return all;
}

std::vector<const OptionDeclaration*> options()
{
    // The pointers refer to items inside the static table of sections(), so they stay valid and
    // the caller owns nothing.
    std::vector<const OptionDeclaration*> all;

    // get_if gives null for a note, so notes are skipped and only options are collected, section
    // by section.
    for (auto& section : sections())
        for (auto& item : section.items)
            if (auto* o = std::get_if<OptionDeclaration> (&item))
                all.push_back (o);

    return all;
}

juce::String namesOf (unsigned which)
{
    juce::StringArray names;

    // Follows the order of the table, not of the bits in `which`; bits that match no command add
    // nothing.
    for (auto& c : commands())
        if ((which & c.command) != 0)
            names.add (c.name);

    // Nothing to join with "and": one name is returned as it is, none as an empty text.
    if (names.size() < 2)
        return names.joinIntoString ({});

    // The third argument is a number of elements, so this joins all but the last: for `devices`,
    // "list, identify" and then " and flash".
    return names.joinIntoString (", ", 0, names.size() - 1) + " and " + names[names.size() - 1];
}

namespace
{
/** Whether two paths name one file: by the path, or by the file behind it.
    A device (/dev/null) may take several writers.
*/
bool sameFile (const juce::String& a, const juce::String& b)
{
    // An empty path is an option that was not given. Without this test, leaving out both --log and
    // --dump-flash would compare as the same file.
    if (a.isEmpty() || b.isEmpty())
        return false;

    const auto identity = RawMidiStream::deviceIdentityOf (a);

    // Has to come before the comparison below, which would otherwise match two equal device paths.
    if (identity.startsWith ("device "))
        return false;

    const auto here = juce::File::getCurrentWorkingDirectory();
    // The resolved paths catch a file that does not exist yet, such as "out.log" and "./out.log".
    // The identities catch two different paths that lead to one file, and an empty identity is
    // never taken for a match.
    return here.getChildFile (a) == here.getChildFile (b) || (identity.isNotEmpty() && identity == RawMidiStream::deviceIdentityOf (b));
}
} // namespace

// Returns the first conflict found, or an empty text. It reads `command` and the final values, so
// it gives a true answer only once the whole line has been taken.
juce::String checkTogether (const CliOptions& o)
{
    // What the run writes never overwrites the image it reads, nor each other.
    if (o.command == "flash")
    {
        // Applies to flash alone, where `path` is the image that is read. sameFile ignores options
        // that were not given, so no further tests are needed here.
        if (sameFile (o.flash.logPath, o.path))
            return "--log names the image itself: the record would overwrite it";

        if (sameFile (o.simulation.dumpFlashPath, o.path))
            return "--dump-flash names the image itself: the dump would overwrite it";

        if (sameFile (o.flash.logPath, o.simulation.dumpFlashPath))
            return "--log and --dump-flash name the same file";
    }

    const auto& paths = o.ports.streamPaths;

    // Several streams make sense only as several units. This cannot be decided while --port is
    // being taken, because --all may follow it.
    if (paths.size() > 1 && ! o.flash.all)
        return "--port names one stream; several belong to flash --all";

    // By its path, or by the device behind it: /dev/ttyUSB0 and its link under
    // /dev/serial/by-id are one line, and two readers would split its bytes.
    for (int i = 1; i < paths.size(); ++i)
    {
        // indexOf finds the first occurrence, so an index below i means a repeat: for a, b, a the
        // third entry gives 0, which is less than 2.
        if (paths.indexOf (paths[i]) < i)
            return "--port " + paths[i] + " is given twice: a stream is one unit";

        // Compares this stream with those before it, so each pair is looked at once. When it has
        // no identity the loop does not run at all, and two unidentified paths are not reported as
        // one device.
        const auto identity = RawMidiStream::deviceIdentityOf (paths[i]);

        for (int j = 0; j < i && identity.isNotEmpty(); ++j)
            if (RawMidiStream::deviceIdentityOf (paths[j]) == identity)
                return "--port " + paths[i] + " and --port " + paths[j] + " name the same device: a stream is one unit";
    }

    // `faultsOn` is 0 when the faults are for all devices, which never exceeds the count. With
    // --sim-faults-on 2 and no --sim-devices the count is still 1, so this reports device 2 of 1.
    if (o.simulation.faultsOn > o.simulation.devices)
        return "--sim-faults-on names simulated device " + juce::String (o.simulation.faultsOn) + " of " + juce::String (o.simulation.devices);

    return {};
}
} // namespace Declarations
