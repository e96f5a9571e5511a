#include "midi/MidiPorts.h"

#include <cstdlib>

#include <gtest/gtest.h>
#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
juce::JUCEApplicationBase* noApplication() { return nullptr; }
}

int main (int argc, char** argv)
{
    // Makes JUCE treat the test program as a standalone app, so it installs its
    // X error handler when a test opens a real window.
    juce::JUCEApplicationBase::createInstance = &noApplication;

    MidiPorts::routePlatformDiagnostics();

#if ! JUCE_WINDOWS
    // The records of the tests' updates stay out of the user's own folder.
    const auto state = juce::File::getSpecialLocation (juce::File::tempDirectory).getChildFile ("tonflasher-test-state");
    setenv ("XDG_STATE_HOME", state.getFullPathName().toRawUTF8(), 0);
#endif

    const juce::ScopedJuceInitialiser_GUI juceInitialiser;
    testing::InitGoogleTest (&argc, argv);
    return RUN_ALL_TESTS();
}
