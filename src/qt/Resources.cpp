#include "qt/Resources.h"

#include <QtGlobal>

// Q_INIT_RESOURCE must be used outside any namespace.
static void InitResourcesOnce() {
    Q_INIT_RESOURCE(tarvo);
}

void InitTarvoResources() {
    static const bool initialized = (InitResourcesOnce(), true);
    (void)initialized;
}
