// TonflasherDemo: the same application with the simulated device attached
// before the window opens, so the whole tool can be tried without hardware.
#include "app/TonflasherApplication.h"
#include "sim/SimulatedDevice.h"

class TonflasherDemoApplication : public TonflasherApplication
{
public:
    void initialise (const juce::String& commandLine) override
    {
        SimulatedDevice::Settings settings;
        settings.replyLatencyMs = 2.0;
        settings.eraseMsPer64k = 400.0;
        settings.wireBytesPerSecond = 200000.0;
        device = std::make_unique<SimulatedDevice> (settings);

        TonflasherApplication::initialise (commandLine);
    }

    void shutdown() override
    {
        TonflasherApplication::shutdown();
        device = nullptr;
    }

private:
    std::unique_ptr<SimulatedDevice> device;
};

START_JUCE_APPLICATION (TonflasherDemoApplication)
