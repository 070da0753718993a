/*
 * Provides the runtime class data that both wrapper classes declare in their header.
 */
#include "platform/afx/cedit.h"

IMPLEMENT_DYNAMIC(CEdit, CWnd)
IMPLEMENT_DYNAMIC(CStatic, CWnd)
