// The window manager as the suite calls it.
#pragma once

#include "platform/base/base.h"
#include "platform/base/export.h"
#include "platform/ui/input.h"
#include "platform/ui/message.h"
#include "platform/ui/paint.h"
#include "platform/ui/window.h"
#include "platform/ui/winpos.h"

PLATFORM_PUBLIC_BEGIN

PLATFORM_PUBLIC_END
