#include "app/TonflasherApplication.h"

START_JUCE_APPLICATION (TonflasherApplication)
