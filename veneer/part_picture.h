// The memory picture of a window taller than a picture side may be (long lists): each paint
// composes only the part it paints, in a picture that size.
#pragma once

#include "platform/afx/afxwin.h"

namespace veneer {

// Makes `mem` hold a picture compatible with `dc` of at least `width` x `height` (the one it
// holds is kept while big enough), selected in with the earlier one in `old`; the picture's
// height in *pictureHeight. False when none can be made. The caller holds the paint lock.
bool EnsurePartPicture(CDC& dc, CDC& mem, CBitmap& bitmap, HBITMAP& old, int width, int height,
                       int* pictureHeight = nullptr);

}  // namespace veneer
