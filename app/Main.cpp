/*
 * Makes the program's entry point, which runs TonflasherApplication without a simulated device.
 */
#include "app/TonflasherApplication.h"
#include "app/WindowStart.h"

TONFLASHER_WINDOW_MAIN (TonflasherApplication)
