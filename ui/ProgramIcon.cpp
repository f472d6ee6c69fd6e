#include "ui/ProgramIcon.h"

// The resources live in a static library, where nothing would pull them in;
// Q_INIT_RESOURCE must be called from the global namespace.
static void InitResources() {
    Q_INIT_RESOURCE(kelvane);
}

QIcon ProgramIcon() {
    InitResources();
    QIcon icon;
    for (const char* name : {":/kelvane/kelvane-32.png", ":/kelvane/kelvane-64.png",
                             ":/kelvane/kelvane-128.png", ":/kelvane/kelvane.png"}) {
        icon.addFile(name);
    }
    return icon;
}
