// The network library as the suite calls it: session and own user, friends, groups and industry
// classes, IM commands and events, chat texts, message history, direct and relayed transfers.
// Texts are code page 936; caller buffers come with their sizes.
#pragma once

#if __has_include("interfaces/wirelink/im.h")
#include "interfaces/wirelink/im.h"
#endif
#if __has_include("interfaces/wirelink/transfer.h")
#include "interfaces/wirelink/transfer.h"
#endif
