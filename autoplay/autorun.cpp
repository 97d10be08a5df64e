// autorun: the CD launcher's application, AutorunApp. It runs the dialog
// modally from its start-up and ends with it; it has no message loop of its
// own.
#include "autoplay/autorunDlg.h"

#include "lib/host/host.h"

#include <cstdio>

namespace {

// The application object: the one dialog it runs.
struct AutorunApp {
    AutorunDlg dlg;
};

int AutorunAppInitInstance(AutorunApp* app) {
    if (host_init() != 0) {
        std::fprintf(stderr, "autorun: the machine root cannot be prepared\n");
        return 1;
    }
    AutorunDlgConstruct(&app->dlg);
    int rc = AutorunDlgDoModal(&app->dlg);
    AutorunDlgDestroy(&app->dlg);
    return rc;
}

} // namespace

int main() {
    static AutorunApp app;
    return AutorunAppInitInstance(&app);
}
