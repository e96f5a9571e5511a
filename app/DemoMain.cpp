// TonflasherDemo: the same application with the simulated device attached.
#include "app/DemoApplication.h"

START_JUCE_APPLICATION (TonflasherDemoApplication)
