// quorvel_shots: starts the assembled program (a copy of the folder given as the argument, with
// the settings of a fresh install) and asks its wrapper for a PNG of the main window on each
// of the five pages, in tab order:
// 1-conversion.png ... 5-about.png. `make screenshot` runs it through run-scenario.sh.
#include <cctype>
#include <cstdio>

#include "tests/gui/harness/gui.h"

using namespace qvgui;

namespace {

std::string Slug(const std::string& text) {
    std::string slug;
    for (char c : text)
        slug += std::isalnum(static_cast<unsigned char>(c)) ? static_cast<char>(std::tolower(c)) : '-';
    return slug;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: quorvel_shots PROGRAM-FOLDER\n");
        return 2;
    }
    try {
        // The first screen of a fresh install: the settings the installer writes (res/quorvel.nsi).
        App app = App::Start(FolderPlan::CopyOf(argv[1]).Ini(
            "[Main]\r\nRootDir={dir}\r\nDataDir={dir}\r\n"
            "[Last]\r\nCategory=Length\r\nLength_Source=kilometer\r\nLength_Target=mile\r\n"));
        Window sheet = app.Sheet();
        int n = 0;
        for (const std::string& tab : app.Tabs()) {
            app.Tab(tab);
            Sleep(300); // painting comes after everything else in the program's queue
            RECT r;
            GetWindowRect(sheet.Hwnd(), &r);
            std::string name = std::to_string(++n) + "-" + Slug(tab);
            if (!Screenshot(name, &r)) {
                std::fprintf(stderr, "quorvel_shots: no picture of %s (run through run-scenario.sh)\n",
                             tab.c_str());
                return 1;
            }
            std::printf("%s.png: the %s page\n", name.c_str(), tab.c_str());
        }
        app.Exit();
        return 0;
    } catch (const Failure& failure) {
        std::fprintf(stderr, "quorvel_shots: %s\n", failure.what());
        return 1;
    }
}
