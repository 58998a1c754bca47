#pragma once

#include "output/OutputKind.h"

// The output kind of a document, by its kind.
const OutputKind& OutputKindOf(const CFrameDoc& doc);
