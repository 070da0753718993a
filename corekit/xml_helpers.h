// Plain helpers over the XML kit for the suite's two everyday patterns: the text of one named
// child of the current element, and one value read from an XML file in a single call.
#pragma once

#include "corekit/markup.h"
#include "platform/base/wintypes.h"

// Makes doc the suite's empty document: an XML declaration and an empty root lmr.
int WINAPI InitMk(corekit::CMarkup* doc);
// The text of the first child named name of the current element: the child position's
// element when there is a main position, else the first element of the level (the root
// after a reset). Copied with its NUL only when shorter than size; otherwise 0 and the buffer
// is untouched. The main position is left as it was found; without a child position, the
// child position ends on the element's first child element, as stepping in and out leaves it.
int WINAPI MkGet(corekit::CMarkup* doc, const char* name, char* buffer, int size);
// MkGet through a 1024-byte buffer read as "%d" (0 when not a number); value untouched on 0.
int WINAPI MkGetInt(corekit::CMarkup* doc, const char* name, int* value);
// Sets the text of that child, adding the child after the others when it is missing.
// 0 when it could not be stored (no element to hold it, or the child has child elements).
int WINAPI MkSet(corekit::CMarkup* doc, const char* name, const char* value);
int WINAPI MkSetInt(corekit::CMarkup* doc, const char* name, int value);
// From a file: the text of child name of the root's child element.
int WINAPI MkGetF(const char* path, const char* element, const char* name, char* buffer, int size);
// MkGetF through a 1024-byte buffer read as "%d" (-1 when not a number).
int WINAPI MkGetIntF(const char* path, const char* element, const char* name, int* value);
