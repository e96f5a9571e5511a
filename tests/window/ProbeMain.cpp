// TonflasherProbe: the application, or with --demo the demo, with the control
// map test hook (ControlMap.h), for the end-to-end window scripts.
// usage: TonflasherProbe --control-map PATH [--demo]
#include "app/DemoApplication.h"
#include "app/WindowStart.h"
#include "panel/MainContentComponent.h"
#include "window/ControlMap.h"

// Derives from the demo but can start as either application, chosen at run time by naming the base
// class whose initialise is to run.
class ProbeApplication : public TonflasherDemoApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        const auto args = getCommandLineParameterArray();

        if (args.contains ("--demo"))
            TonflasherDemoApplication::initialise (commandLine);
        else
            TonflasherApplication::initialise (commandLine);

        const auto mapAt = args.indexOf ("--control-map");

        // The path must follow the option: with "--demo --control-map", mapAt is 1 and mapAt + 1
        // equals the size, 2, so the usage is printed.
        if (mapAt < 0 || mapAt + 1 >= args.size())
        {
            std::fprintf (stderr, "usage: TonflasherProbe --control-map PATH [--demo]\n");
            setApplicationReturnValue (2);
            quit();
            return;
        }

        // The search needs the window that initialise opened above; without a panel no map is
        // written.
        if (auto* panel = findPanel())
            controlMap = std::make_unique<ControlMap> (juce::File (args[mapAt + 1]), panel->progress);
    }

    void shutdown() override
    {
        // The map's timer reads the panel's progress through a reference, so it must stop before
        // the base class shuts the application down.
        controlMap = nullptr;
        TonflasherDemoApplication::shutdown();
    }

private:
    static MainContentComponent* findPanel()
    {
        auto& desktop = juce::Desktop::getInstance();

        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* window = dynamic_cast<juce::DocumentWindow*> (desktop.getComponent (i)))
                if (auto* panel = dynamic_cast<MainContentComponent*> (window->getContentComponent()))
                    return panel;

        return nullptr;
    }

    std::unique_ptr<ControlMap> controlMap;
};

TONFLASHER_WINDOW_MAIN (ProbeApplication)
