#pragma once

#include <atomic>
#include <string>
#include <vector>

/** tonflasher-cli's run, once the process is set up (cli/Main.cpp): checks the
    arguments, bytes as the system passed them (only well-formed UTF-8 is
    taken), parses them, runs the command and returns the exit status. Also
    what the command line's fuzzer drives. `interrupted` is set by Ctrl-C.
*/
int runTool (const std::vector<std::string>& arguments, const std::atomic<bool>& interrupted);
