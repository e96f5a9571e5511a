// libFuzzer target: the command line's whole surface. The input is split at
// its NUL bytes: the first two fields are HOME and XDG_STATE_HOME (an empty
// field leaves the variable unset), the third the name of the working folder
// (made inside the fuzzer's own), the rest are the arguments, as raw bytes.
// Each input runs the tool as main() would, already interrupted, so every
// command takes its first steps (the checks, the file, the simulated device's
// handshake) and stops before it waits; nothing may crash or overrun (ASan),
// and every text the JSON sink is given becomes valid JSON.
#include "cli/Tool.h"
#include "cli/output/JsonLines.h"
#include "rules/HomeFolder.h"
#include "rules/OutsideText.h"

#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
std::string scratch; // the fuzzer's own folder, which every run starts in

std::vector<std::string> fieldsOf (const uint8_t* data, size_t size)
{
    std::vector<std::string> fields (1);

    for (size_t i = 0; i < size; ++i)
    {
        if (data[i] == 0)
            fields.emplace_back();
        else
            fields.back() += (char) data[i];
    }

    return fields;
}

void setOrUnset (const char* name, const std::string& value)
{
    if (value.empty())
        ::unsetenv (name);
    else
        ::setenv (name, value.c_str(), 1);
}
} // namespace

extern "C" int LLVMFuzzerInitialize (int*, char***)
{
    // Whatever the arguments name is made here, in a folder of the fuzzer's own.
    const auto folder = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tonflasher-fuzz-cli-" + juce::String (getpid()));
    folder.createDirectory();
    scratch = folder.getFullPathName().toStdString();
    return ::chdir (scratch.c_str());
}

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    auto fields = fieldsOf (data, size);

    while (fields.size() < 3)
        fields.emplace_back();

    const std::vector<std::string> args (fields.begin() + 3, fields.end());
    const auto& workingFolder = fields[2];

    // Paths stay inside the scratch folder: an argument that could name a
    // file elsewhere (serve's dump, samples' folder) is not run.
    for (auto& a : args)
        if (a.find ('/') != std::string::npos || a.find ("..") != std::string::npos)
            return -1;

    // A working folder of any name, but always inside the scratch folder.
    if (workingFolder.find ('/') != std::string::npos || workingFolder == "." || workingFolder == "..")
        return -1;

    if (! workingFolder.empty())
    {
        ::mkdir (workingFolder.c_str(), 0755);

        if (::chdir (workingFolder.c_str()) != 0)
            return -1;
    }

    setOrUnset ("HOME", fields[0]);
    setOrUnset ("XDG_STATE_HOME", fields[1]);
    HomeFolder::settleEnvironment();

    for (auto& a : args)
    {
        if (const auto text = OutsideText::fromUtf8 (a.data(), a.size()))
        {
            const auto line = JsonLines::toText (*text);

            if (! nlohmann::json::accept (line))
                __builtin_trap();
        }
    }

    const std::atomic<bool> interrupted { true };
    runTool (args, interrupted);

    if (::chdir (scratch.c_str()) != 0)
        __builtin_trap();

    return 0;
}
