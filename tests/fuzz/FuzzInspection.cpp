// libFuzzer target: firmware file inspection on arbitrary file contents,
// Readme headers with any values included. Nothing may crash, read past the
// file or allocate more than it holds (ASan checks both), and the result must
// follow the kind rules.
#include "rules/FirmwareFileInfo.h"

#include <unistd.h>

namespace
{
juce::File scratch;
}

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    scratch = juce::File::getSpecialLocation (juce::File::tempDirectory)
                  .getChildFile ("tonflasher-fuzz-" + juce::String (getpid()) + ".bin");
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    if (! scratch.replaceWithData (data, size) && size > 0)
        return 0;

    if (size == 0)
        scratch.create();

    const auto info = FirmwareFileInfo::inspect (scratch);

    const bool readme = size >= 20 && std::memcmp (data, "Readme", 6) == 0;
    const bool bank = ! readme && size >= 4 && std::memcmp (data, "Bank", 4) == 0;
    const auto expectedKind = readme ? FirmwareFileInfo::Kind::readmeImage
                                     : (bank ? FirmwareFileInfo::Kind::soundLibrary : FirmwareFileInfo::Kind::plainImage);

    if (info.kind != expectedKind || info.size != (juce::int64) size)
        __builtin_trap();

    // The text shown never has more characters than the file has bytes, nor than the bound.
    if (readme && ((size_t) info.description.length() > size || info.description.length() > FirmwareFileInfo::maxDescriptionBytes))
        __builtin_trap();

    if (info.sizeLine != FirmwareFileInfo::sizeLineFor ((juce::int64) size))
        __builtin_trap();

    return 0;
}
