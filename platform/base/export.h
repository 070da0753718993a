// What a library of the layer shows to the code above it. The libraries are built with
// -fvisibility=hidden: a public header puts its declarations between PLATFORM_PUBLIC_BEGIN and
// PLATFORM_PUBLIC_END; private headers (*_internal.h) and `detail` namespaces stay inside the
// library that defines them.
#pragma once

#define PLATFORM_API __attribute__((visibility("default")))
#define PLATFORM_PUBLIC_BEGIN _Pragma("GCC visibility push(default)")
#define PLATFORM_PUBLIC_END _Pragma("GCC visibility pop")
