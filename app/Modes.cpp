#include "app/Modes.h"

// Until their windows exist the modes end at once.

int RunChangePassword() {
    return 0;
}

int RunPreview(int&, char**) {
    return 0;
}

int RunConfigure(int&, char**) {
    return 0;
}

int RunSaver(int&, char**) {
    return 0;
}
