#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <vector>

/** What the window makes safe before JUCE starts. JUCE takes its arguments,
    environment values and working folder as UTF-8 on trust, and a value that
    is not (an overlong form such as C1 BF) overruns its buffers: at start-up
    (the command line, the font scan reading XDG_DATA_HOME) or later (a path
    made from the working folder).
*/
namespace WindowStart
{
/** Unsets every environment variable that is not well-formed UTF-8, leaves a
    working folder whose name is not for the home folder, and returns the
    arguments to hand JUCE: those that are not UTF-8 left out. Each is said
    on standard error. Nothing on Windows, where JUCE reads all of these as
    UTF-16.
*/
std::vector<const char*> settle (int argc, char* argv[]);

/** The window's main(): settles the process, then runs the application. */
template <typename Application>
int run (int argc, char* argv[])
{
    auto args = settle (argc, argv);
    juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return new Application(); };
    return juce::JUCEApplicationBase::main ((int) args.size(), args.data());
}
} // namespace WindowStart

/** The window's entry point: START_JUCE_APPLICATION on Windows (whose
    WinMain reads the command line as UTF-16), WindowStart::run elsewhere.
*/
#if JUCE_WINDOWS
#define TONFLASHER_WINDOW_MAIN(Application) START_JUCE_APPLICATION (Application)
#else
#define TONFLASHER_WINDOW_MAIN(Application) \
    int main (int argc, char* argv[]) { return WindowStart::run<Application> (argc, argv); }
#endif
