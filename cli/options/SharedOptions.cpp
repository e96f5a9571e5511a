/*
 * Builds the options that several commands have in common on a CLI::App, so that parsing writes
 * straight into the option structs the caller passes in. The callbacks and bindings hold
 * references to those structs, which must therefore outlive the parse. Values pass their
 * validators first and are converted afterwards, so the callbacks convert without reporting errors
 * of their own. The add functions come first; relate then links whatever options the command ended
 * up with, using their names and groups. The two check functions compare values already taken, so
 * they belong after the parse, and they report a problem by throwing CLI::ValidationError.
 */
#include "cli/options/SharedOptions.h"
#include "cli/options/Values.h"

namespace
{
using namespace SharedOptions;

juce::String textOf (const std::string& value)
{
    // The length is passed along, so the conversion does not depend on a terminating zero.
    return juce::String::fromUTF8 (value.data(), (int) value.size());
}

// A text option's value, into a juce::String of a group.
CLI::Option* addText (CLI::App& command, const std::string& names, juce::String& into, const std::string& help)
{
    // The callback runs during the parse, long after this function has returned, so `into` has to
    // be a field of a struct that is still alive then.
    return valued (command.add_option_function<std::string> (
        names, [&into] (const std::string& v) { into = textOf (v); }, help));
}

// A fault of the simulated device taken from "N", "N,N" or "N:VALUE" once checked.
CLI::Option* addFault (CLI::App& command, const std::string& names, const std::string& value, const std::string& help,
                       std::function<void (const juce::String&)> take)
{
    // `take` is copied into the callback because the parameter is gone by the time of the parse.
    // Checks that callers append to the returned option run after the ones valued() sets, and
    // before `take` sees the text.
    return valued (command.add_option_function<std::string> (
                       names, [take] (const std::string& v) { take (textOf (v)); }, help))
        ->type_name (value)
        ->group (simulatedFaults);
}

// A number given twice counts once, and spaces around a number are dropped: "3, 5,3" gives {3, 5}.
std::set<int> messageNumbers (const juce::String& list)
{
    std::set<int> numbers;

    for (auto& item : juce::StringArray::fromTokens (list, ",", {}))
        numbers.insert (Values::messageNumberOf (item.trim()));

    return numbers;
}

// The check half of a pair with numberOf: the text must read as a decimal of at most 10000000,
// that limit included.
bool aNumber (const juce::String& text)
{
    double d = 0;
    return Values::readDecimal (text, d) && d <= 1.0e7;
}

// Drops the success flag of the reading, since validators have the task of refusing bad text
// before a callback gets here. The 0 that d starts from is the result if readDecimal stores
// nothing.
double numberOf (const juce::String& text)
{
    double d = 0;
    Values::readDecimal (text, d);
    return d;
}

// The faults of the simulated device, by message number.
void addFaults (CLI::App& command, DeviceFaults& faults)
{
    // The whole set is replaced, not added to; several messages go into one value, as in "2,5".
    addFault (command, "--sim-refuse", "N[,N..]", "refuse these messages", [&faults] (const juce::String& v) { faults.refuse = messageNumbers (v); })
        ->check (Values::messageList());

    addFault (command, "--sim-abort", "N[:CODE]", "answer message N with an abort code (default 0x7f)", [&faults] (const juce::String& v) {
        // Stays in force when no code is given: "3" stores 0x7f for message 3, while "3:2" stores
        // 2.
        int code = 0x7f;

        if (v.containsChar (':'))
            Values::readCode (Values::valueAfterNumber (v), code);

        faults.abort[Values::messageNumberOf (v)] = code;
    })->check (Values::numbered (
                   false, [] (const juce::String& c) { int code = 0; return Values::readCode (c, code); }, "N or N:CODE (CODE 0 to 0x7f)"))
        ->check (CLI::Validator ([] (std::string& v) {
            // Runs after the numbered() check above it. A validator reports a problem by returning
            // a text that is not empty, so a value without a colon, which means the default code,
            // passes here.
            int code = 0;
            const auto text = textOf (v);
            const bool acknowledgeOrRefuse = text.containsChar (':') && Values::readCode (Values::valueAfterNumber (text), code) && (code == 0x05 || code == 0x06);
            return acknowledgeOrRefuse ? std::string ("codes 5 (acknowledge) and 6 (refuse) are not aborts") : std::string();
        },
                                 {}, "not 5 or 6"));

    addFault (command, "--sim-silent", "N[,N..]", "do not answer these messages", [&faults] (const juce::String& v) { faults.silent = messageNumbers (v); })
        ->check (Values::messageList());

    // The value after the colon is required here, unlike in the other numbered faults: "4:250"
    // stores 250 for message 4.
    addFault (command, "--sim-late", "N:MS", "answer message N MS milliseconds late", [&faults] (const juce::String& v) {
        faults.late[Values::messageNumberOf (v)] = numberOf (Values::valueAfterNumber (v));
    })->check (Values::numbered (true, aNumber, "N:MS"));

    addFault (command, "--sim-identity-first", "N[:MS]", "answer message N first with an identity reply, and MS milliseconds later with the reply itself",
              [&faults] (const juce::String& v) { faults.identityFirst[Values::messageNumberOf (v)] = numberOf (Values::valueAfterNumber (v)); })
        ->check (Values::numbered (false, aNumber, "N or N:MS"));

    addFault (command, "--sim-vanish", "N[:MS]", "unplug on receiving message N (and plug back in MS milliseconds later)", [&faults] (const juce::String& v) {
        faults.vanishAt = Values::messageNumberOf (v);

        // Without a colon backAfterMs is left untouched, so "5" sets only the message at which the
        // device vanishes, and "5:800" also sets the 800 ms until its return.
        if (v.containsChar (':'))
            faults.backAfterMs = numberOf (Values::valueAfterNumber (v));
    })->check (Values::numbered (false, aNumber, "N or N:MS"));
}

// Does nothing when the command lacks either option, which lets one table of relations serve every
// command; a misspelt name is skipped just as silently. An exclusion works both ways in CLI11,
// whereas a need binds only `a`.
void link (CLI::App& command, const std::string& a, const std::string& b, bool excludes)
{
    auto* first = command.get_option_no_throw (a);
    auto* second = command.get_option_no_throw (b);

    if (first == nullptr || second == nullptr)
        return;

    if (excludes)
        first->excludes (second);
    else
        first->needs (second);
}
} // namespace

namespace SharedOptions
{
// TakeLast lets an option be repeated, where CLI11 would otherwise report an error: "--baud 9600
// --baud 31250" leaves 31250. The option is returned for chaining, and a check() added to it later
// runs after both validators here.
CLI::Option* valued (CLI::Option* option, CLI::Validator check)
{
    // transform() puts each in front of the ones before: the value's own check runs second.
    return option->transform (std::move (check))->transform (Values::aValue())->multi_option_policy (CLI::MultiOptionPolicy::TakeLast);
}

void addArgument (CLI::App& command, const std::string& name, juce::String& into)
{
    // Copied into the callback together with `name`, so that the message can be made at parse time
    // without touching the command.
    const auto commandName = command.get_name();

    command
        .add_option_function<std::string> (name, [&into, commandName, name] (const std::string& v) {
            // An argument typed as "" satisfies required(), so the empty text has to be refused
            // separately.
            if (v.empty())
                throw CLI::ValidationError (commandName + ": needs a " + name + ", not an empty one");

            into = textOf (v);
        })
        ->required();
}

// Call this after addArgument: CLI11 fills positionals in the order they were added, so this one
// must receive only what is left over.
void refuseMoreArguments (CLI::App& command)
{
    std::string problem = command.get_name() + " takes no arguments";

    // Looks for the command's own argument before MORE is added, as MORE is a positional too and
    // would otherwise be named in the message. With a FILE argument, flash reports "flash needs
    // exactly one FILE".
    for (const auto* option : command.get_options())
        if (option->get_positional())
            problem = command.get_name() + " needs exactly one " + option->get_name (true);

    // Hidden (no group), and never required; the least it expects is one, so
    // CLI11 counts it as still to come and keeps "--" within the command.
    command
        .add_option_function<std::vector<std::string>> ("MORE", [problem] (const std::vector<std::string>&) { throw CLI::ValidationError (problem); })
        ->expected (1, 1 << 20)
        ->group ("");
}

void addPortChoice (CLI::App& command, PortOptions& ports)
{
    addText (command, "--in", ports.inputPort,
             "the MIDI input to use: its number in 'list', its name or identifier, or a part of its name (in any case) that no other input has (default: discovery)")
        ->type_name ("N|NAME")
        ->group (choosingTheDevice);
    addText (command, "--out", ports.outputPort, "the MIDI output to use, likewise")->type_name ("N|NAME")->group (choosingTheDevice);
}

void addStreams (CLI::App& command, PortOptions& ports)
{
    // valued() is not used here, because its TakeLast would drop all paths but the last. expected
    // (1) makes each --port take a single word; a vector option would otherwise go on to swallow
    // the words after it.
    command
        .add_option_function<std::vector<std::string>> (
            "--port", [&ports] (const std::vector<std::string>& paths) {
                // The paths keep the order in which they were typed.
                for (auto& p : paths)
                    ports.streamPaths.add (textOf (p));
            },
            "use a raw MIDI byte stream as input and output: an ALSA raw MIDI device (/dev/snd/midiC*D*), a serial line or a Unix domain socket; with flash --all, once for each unit")
        ->check (Values::aValue())
        ->type_name ("PATH")
        ->expected (1)
        ->multi_option_policy (CLI::MultiOptionPolicy::TakeAll)
        ->group (choosingTheDevice);

    addBaud (command, ports);
}

void addBaud (CLI::App& command, PortOptions& ports)
{
    // Bound directly to the field, which keeps its initial value when the option is not given.
    valued (command.add_option ("--baud", ports.baudRate, "a serial line's speed (default 31250, DIN MIDI's)"), Values::speed())
        ->type_name ("RATE")
        ->group (choosingTheDevice);
}

void addWait (CLI::App& command, PortOptions& ports)
{
    valued (command.add_option ("--wait", ports.waitSeconds, "identify and flash: wait up to SECONDS for a target device to appear and answer"), Values::decimal (86400.0, "a number of seconds"))
        ->type_name ("SECONDS")
        ->group (choosingTheDevice);
}

void addOutput (CLI::App& command, OutputOptions& printing, bool styles, bool trace)
{
    using Style = OutputOptions::Style;
    // Makes a callback for one style. `s` is captured by value, since it is gone once this outer
    // call returns; `printing` refers to the caller's struct. All the style flags write the same
    // field, so relate has to keep them from being combined.
    auto style = [&printing] (Style s) { return [&printing, s] { printing.style = s; }; };

    if (styles)
    {
        // disable_flag_override() refuses a value attached to the flag, such as "--quiet=false",
        // which would otherwise be accepted.
        command.add_flag_callback ("-q,--quiet", style (Style::quiet), "the final status line and errors only")->disable_flag_override()->group (output);
        command.add_flag_callback ("-v,--verbose", style (Style::verbose), "every status line")->disable_flag_override()->group (output);
    }

    command.add_flag_callback ("--json", style (Style::json), "one JSON object per line, for scripts")->disable_flag_override()->group (output);

    if (trace)
        command.add_flag ("--trace", printing.trace, "every MIDI message sent and received, in hex, with milliseconds since the start, on standard error")
            ->disable_flag_override()
            ->group (output);
}

// `attached` is true for a command that attaches the device only on request. With false there is
// no --simulate, and relate then leaves the remaining device options usable by themselves.
void addSimulation (CLI::App& command, SimulationOptions& simulation, bool attached)
{
    // Capturing this reference in a callback refers to the caller's struct, not to the local name,
    // so it stays valid after the return.
    auto& settings = simulation.settings;

    if (attached)
    {
        command.add_flag ("--simulate", simulation.simulate, "attach the simulated device before discovery")->disable_flag_override()->group (withoutHardware);
        valued (command.add_option ("--sim-devices", simulation.devices, "attach N simulated devices (1 to 8)"), Values::count (1, 8, "a number from 1 to 8"))
            ->type_name ("N")
            ->group (withoutHardware);
    }

    valued (command.add_option_function<std::string> (
                "--sim-identity", [&settings] (const std::string& v) {
                    // Byte i comes from digits 2i and 2i + 1: "0A1B..." gives 0x0A, then 0x1B. The
                    // loop does not test the length itself and relies on the identity check;
                    // digits missing at the end would read as 0.
                    for (int i = 0; i < 11; ++i)
                        settings.identity[(size_t) i] = (juce::uint8) textOf (v).substring (2 * i, 2 * i + 2).getHexValue32();
                },
                "its 11 identity bytes (22 hexadecimal digits)"))
        ->check (Values::identity())
        ->type_name ("HEX")
        ->group (withoutHardware);

    // The table is local, but its pointers lead to fields of the caller's settings, and those
    // fields are what the options are bound to.
    const std::tuple<const char*, double*, const char*, const char*> timings[] = {
        { "--sim-latency", &settings.replyLatencyMs, "MS", "its reply latency" },
        { "--sim-erase-ms", &settings.eraseMsPer64k, "MS", "its erase time per started 64 KiB" },
        { "--sim-wire-rate", &settings.wireBytesPerSecond, "B/S", "its wire rate in bytes per second (DIN MIDI: 3125)" },
    };

    for (auto& [name, into, value, help] : timings)
        valued (command.add_option (name, *into, help))->check (Values::decimal (1.0e7, "a number"))->type_name (value)->group (withoutHardware);

    addFaults (command, simulation.faults);

    // The range allows for the largest number of devices; whether device N exists in this run
    // depends on --sim-devices and is left to checkSimulation.
    if (attached)
        valued (command.add_option ("--sim-faults-on", simulation.faultsOn, "only simulated device N has the faults above"), Values::count (1, 8, "the number of a simulated device from 1 to 8"))
            ->type_name ("N")
            ->group (simulatedFaults);

    command.add_flag ("--sim-noise", simulation.faults.noise, "send foreign and malformed MIDI between replies")->disable_flag_override()->group (simulatedFaults);

    if (attached)
        command.add_flag ("--sim-busy", simulation.busy, "its ports are listed but cannot be opened, as while another program holds them")
            ->disable_flag_override()
            ->group (simulatedFaults);
}

void addDumpFlash (CLI::App& command, SimulationOptions& simulation)
{
    // Its group matters beyond --help: relate makes options of this group need --simulate where
    // the command has that flag.
    addText (command, "--dump-flash", simulation.dumpFlashPath,
             "after the run, write what the simulated flash holds of the last block announced (the words written, little-endian)")
        ->type_name ("PATH")
        ->group (withoutHardware);
}

void addHelpAndVersion (CLI::App& command)
{
    // Replaces the help flag CLI11 gives a command by default, so that it gets this text and
    // group.
    command.set_help_flag ("-h,--help", "this text")->disable_flag_override()->group (output);
    command.set_version_flag ("--version", "tonflasher-cli " TONFLASHER_VERSION, "the version")->disable_flag_override()->group (output);
}

// Call this once all the command's options are added, since later ones would get no relations. A
// command with --simulate then refuses "--sim-refuse 3" given without it.
void relate (CLI::App& command)
{
    // clang-format off
    const std::tuple<const char*, const char*, bool> relations[] = {
        { "--port",    "--in",       true }, { "--port",    "--out",      true }, { "--port",    "--simulate", true },
        { "--baud",    "--port",     false },
        { "--quiet",   "--verbose",  true }, { "--quiet",   "--json",     true },
        { "--verbose", "--quiet",    true }, { "--verbose", "--json",     true },
        { "--json",    "--quiet",    true }, { "--json",    "--verbose",  true },
        { "--simulate", "--port",    true },
    };
    // clang-format on

    for (auto& [a, b, excludes] : relations)
        link (command, a, b, excludes);

    // Every option of the simulated device needs it attached, where a command attaches it.
    if (command.get_option_no_throw ("--simulate") != nullptr)
        for (auto* option : command.get_options())
            if ((option->get_group() == withoutHardware || option->get_group() == simulatedFaults) && option->get_name() != "--simulate")
                option->needs ("--simulate");
}

void checkSimulation (const SimulationOptions& s)
{
    // Involves two options, so a validator on one value cannot decide it: with 2 devices, 3 is
    // within 1 to 8 and still refused, as "device 3 of 2".
    if (s.faultsOn > s.devices)
        throw CLI::ValidationError ("--sim-faults-on names simulated device " + std::to_string (s.faultsOn) + " of " + std::to_string (s.devices));
}

// For commands that work with a single stream. The parser keeps every --port, so a second path is
// only refused here; no path at all passes.
void checkOneStream (const PortOptions& ports)
{
    if (ports.streamPaths.size() > 1)
        throw CLI::ValidationError ("--port names one stream; several belong to flash --all");
}
} // namespace SharedOptions
