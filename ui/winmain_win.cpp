// The program's entry point: everything runs in the application object.
#include "ui/app.h"

int WINAPI WinMain(HINSTANCE instance, HINSTANCE, LPSTR, int) {
    CWinApp* app = AfxGetApp();
    if (!app) return 1;
    int result = 1;
    try {
        app->InitNames(instance);
        app->InstallHelpKey();
        result = app->InitInstance() ? app->Run() : app->ExitInstance();
    } catch (...) {
        // Nothing is expected to throw this far; end without the message loop.
        result = 1;
    }
    app->RemoveHelpKey();
    return result;
}
