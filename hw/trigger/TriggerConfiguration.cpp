#include "hw/trigger/TriggerConfiguration.h"

// Constant-initialised, so it holds the defaults before any dynamic initialisation runs.
constinit TriggerConfiguration CurrentTriggerConfiguration = DefaultTriggerConfiguration();

void ResetTriggerConfiguration(TriggerConfiguration& record) {
    record = DefaultTriggerConfiguration();
}
