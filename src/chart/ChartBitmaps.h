// The chart's six marker pictures, by their resource numbers: the trigger mark inside,
// before and after the view, and the markers of the blue, red and horizontal cursors.
// Built once on first use; read-only afterwards.
#pragma once

#include "platform/ui/Bitmap.h"

namespace kym {

enum ChartBitmapId : int {
    kBmpTriggerInView = 201,    // 13 x 9, "T" above a down arrow on yellow
    kBmpBlueCursor = 202,       // 9 x 9, blue triangle pointing down on white
    kBmpHorzCursor = 203,       // 9 x 9, grey triangle pointing left on white
    kBmpRedCursor = 204,        // 9 x 9, red triangle pointing down on white
    kBmpTriggerBefore = 205,    // 13 x 9, left arrow and "T" on yellow
    kBmpTriggerAfter = 206,     // 13 x 9, "T" and right arrow on yellow
};

// An empty bitmap for any other number.
const Bitmap& chartBitmap(int id);

} // namespace kym
