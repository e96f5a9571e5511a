#pragma once

#include "app/TonflasherApplication.h"
#include "sim/SimulatedDevice.h"

/** The application with the simulated device attached before the window
    opens, so the whole tool can be tried without hardware: TonflasherDemo.
*/
class TonflasherDemoApplication : public TonflasherApplication
{
public:
    /** The device's timing in the demo: slow enough to watch, fast enough to wait for. */
    static SimulatedDevice::Settings demoSettings()
    {
        SimulatedDevice::Settings settings;
        settings.replyLatencyMs = 2.0;
        settings.eraseMsPer64k = 400.0;
        settings.wireBytesPerSecond = 200000.0;
        return settings;
    }

    void initialise (const juce::String& commandLine) override
    {
        device = std::make_unique<SimulatedDevice> (demoSettings());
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
