#include "cli/commands/Inspect.h"
#include "cli/ExitCodes.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Messages.h"
#include "cli/output/Terminal.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/ImageChecksum.h"
#include "rules/RegularFileStream.h"
#include "cli/options/SharedOptions.h"
#include "rules/StartAddress.h"

namespace
{
int inspect (const juce::String& path, const OutputOptions& output);
}

void addInspectCommand (CLI::App& app, CliOptions& o)
{
    auto* command = app.add_subcommand ("inspect", "show a firmware file's kind, description, size line, SHA-256 and, for a Readme image, its start address");
    command->footer ("tonflasher-cli inspect firmware.bin");
    SharedOptions::addArgument (*command, "FILE", o.path);
    SharedOptions::addOutput (*command, o.output, false, false);
    SharedOptions::addHelpAndVersion (*command);
    SharedOptions::refuseMoreArguments (*command); // last: every option is checked before it

    command->callback ([&o] { o.run = [] (const CliOptions& c, const std::atomic<bool>&) { return ::inspect (c.path, c.output); }; });
}

namespace
{

int inspect (const juce::String& path, const OutputOptions& output)
{
    const auto file = fileFromArgument (path);

    // Something there that is not a file (a folder, a socket) is named by what it is, below.
    if (! file.exists() && ! file.isSymbolicLink())
    {
        printError (path + ": " + TRANS ("File is not exists"));
        return exitBadFile;
    }

    // What flash would refuse to send is not described as if it could be.
    if (const RegularFileStream stream (file); ! stream.openedOk())
    {
        printError (path + ": " + stream.getProblem());
        return exitBadFile;
    }

    const auto info = FirmwareFileInfo::inspect (file);
    const bool readme = info.kind == FirmwareFileInfo::Kind::readmeImage;

    // A file beyond what the protocol can carry is never written, so never read through.
    const bool carried = StartAddress::fitsTheLengthField (info.size);
    const auto sha256 = carried ? ImageChecksum::sha256OfFile (file) : std::nullopt;

    if (output.style == OutputOptions::Style::json)
    {
        JsonLines::print (JsonLines::object ({ { "file", file.getFullPathName() },
                                               { "kind", FirmwareFileInfo::kindName (info.kind) },
                                               { "startAddress", readme ? juce::var (StartAddress::format (info.startAddress)) : juce::var() },
                                               { "sizeLine", info.sizeLine },
                                               { "sizeInBytes", info.size },
                                               { "sha256", sha256 ? juce::var (*sha256) : juce::var() },
                                               { "description", info.description } }));
        return exitSuccess;
    }

    Terminal::printLine ("File:          " + file.getFullPathName());
    Terminal::printLine ("Kind:          " + FirmwareFileInfo::kindName (info.kind));

    if (readme)
        Terminal::printLine ("Start address: " + StartAddress::format (info.startAddress));

    Terminal::printLine (info.sizeLine);
    Terminal::printLine ("SHA-256:       " + (sha256 ? *sha256 : juce::String (carried ? "(cannot be read)" : "(not computed: longer than the protocol can carry)")));

    // The description's own lines, each indented under its heading: none can pass for a field.
    Terminal::printLine ("Description:");

    for (auto& line : juce::StringArray::fromLines (info.description))
        Terminal::printLine ("  " + line);

    return exitSuccess;
}
} // namespace
