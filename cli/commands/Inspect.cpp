#include "cli/commands/Inspect.h"
#include "cli/ExitCodes.h"
#include "cli/output/JsonLines.h"
#include "cli/output/Messages.h"
#include "rules/PrintableText.h"
#include "rules/FirmwareFileInfo.h"
#include "rules/ImageChecksum.h"
#include "rules/StartAddress.h"

#include <iostream>

int inspect (const juce::String& path, const OutputOptions& output)
{
    const auto file = fileFromArgument (path);

    if (! file.existsAsFile())
    {
        printError (path + ": " + TRANS ("File is not exists"));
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

    std::cout << "File:          " << PrintableText::of (file.getFullPathName()).toStdString() << "\n"
              << "Kind:          " << FirmwareFileInfo::kindName (info.kind).toStdString() << "\n";

    if (readme)
        std::cout << "Start address: " << StartAddress::format (info.startAddress).toStdString() << "\n";

    std::cout << info.sizeLine.toStdString() << "\n"
              << "SHA-256:       " << (sha256 ? *sha256 : juce::String (carried ? "(cannot be read)" : "(not computed: longer than the protocol can carry)")).toStdString() << "\n"
              << "Description:\n"
              << info.description.toStdString() << std::endl;
    return exitSuccess;
}
