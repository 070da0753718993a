// Placeholder until the device-context core lands.
#include "platform/gfx/surface.h"
