#pragma once

// Registers the program's compiled-in resources (icons, toolbar images, help), which live in a
// static library and so are not registered by themselves.
void InitTarvoResources();
