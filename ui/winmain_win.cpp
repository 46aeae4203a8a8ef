// The program's entry point: everything runs in the application object.
#include "ui/app.h"
#include "ui/caught.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    int result = 1;
    try {
        app->InitNames(instance);
        app->InstallHelpKey();
        result = app->InitInstance() ? app->Run() : app->ExitInstance();
    } catch (...) {
        // Nothing is expected to throw this far; it is told, and the program ends without the
        // message loop.
        ReportCaughtException("WinMain");
        result = 1;
    }
    app->RemoveHelpKey();
    return result;
}
