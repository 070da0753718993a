// The core library's exported interface.
#pragma once

#include "corekit/runtime.h"
#include "corekit/tobject.h"
