#pragma once

#include "output/OutputKind.h"

// How a script document's save steps bring their frames in (positioning the script) and which they
// write (the first one and the "SHOW" frames).
const OutputKind& PinoScriptOutputKind();
