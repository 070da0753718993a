// The window manager as the suite calls it.
#pragma once

#include "platform/base/base.h"
#include "platform/ui/message.h"
#include "platform/ui/window.h"
