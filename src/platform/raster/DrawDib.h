#pragma once

// A drawing handle per document, opened at open and closed at close. The window layer keeps what
// it needs to draw the document's pictures with it.
struct DrawDibContext;
using HDRAWDIB = DrawDibContext*;

HDRAWDIB DrawDibOpen();
void DrawDibClose(HDRAWDIB handle);
