/*
 * Allocates the handle, null when memory runs out, and deletes it.
 */
#include "platform/raster/DrawDib.h"

#include <new>

struct DrawDibContext {
    int unused = 0;
};

HDRAWDIB DrawDibOpen() {
    return new (std::nothrow) DrawDibContext;
}

void DrawDibClose(HDRAWDIB handle) {
    delete handle;
}
