// TonflasherDemo: the same application with the simulated device attached.
#include "app/DemoApplication.h"
#include "app/WindowStart.h"

TONFLASHER_WINDOW_MAIN (TonflasherDemoApplication)
