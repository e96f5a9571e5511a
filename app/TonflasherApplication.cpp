#include "app/TonflasherApplication.h"
#include "app/DefaultTypeface.h"
#include "midi/MidiPorts.h"
#include "panel/MainContentComponent.h"
#include "panel/WindowLanguage.h"
#include "rules/HomeFolder.h"

TonflasherApplication::TonflasherApplication()
{
    // Before JUCE looks for anything in the home folder (the font scan among it).
    HomeFolder::settleEnvironment();
}

// clang-format off
const juce::String TonflasherApplication::getApplicationName()    { return "Tonflasher"; }
const juce::String TonflasherApplication::getApplicationVersion() { return TONFLASHER_VERSION; }
bool TonflasherApplication::moreThanOneInstanceAllowed()          { return true; }
// clang-format on

void TonflasherApplication::initialise (const juce::String&)
{
    // A window needs a display to open on: without one JUCE would crash placing it.
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "%s: no display to open the window on (is DISPLAY set to a running X server and screen?)\n", getApplicationName().toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // Runs as the process ends, after JUCE's shutdown has closed every MIDI port.
    std::atexit ([] { MidiPorts::releasePlatformService(); });

    // alsa-lib's messages go through the program: the status line says what is missing.
    MidiPorts::routePlatformDiagnostics();
    const auto [language, face] = DefaultTypeface::languageAndFace (WindowLanguage::userLanguage());
    WindowLanguage::install (language);
    DefaultTypeface::install (face);
    mainWindow = std::make_unique<MainWindow> (getApplicationName());
}

void TonflasherApplication::shutdown()
{
    mainWindow = nullptr;
}

void TonflasherApplication::anotherInstanceStarted (const juce::String&) {}

void TonflasherApplication::systemRequestedQuit()
{
    quit();
}

TonflasherApplication::MainWindow::MainWindow (const juce::String& name)
    : DocumentWindow (name, juce::Colours::lightgrey, DocumentWindow::allButtons, true)
{
    setUsingNativeTitleBar (true);
    setContentOwned (new MainContentComponent(), true);
    centreWithSize (getWidth(), getHeight());
    setVisible (true);
}

void TonflasherApplication::MainWindow::closeButtonPressed()
{
    juce::JUCEApplication::getInstance()->systemRequestedQuit();
}
