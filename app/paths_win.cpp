#include "app/paths.h"

#include <windows.h>

int FileExists(const char* path) {
    if (!path) return 0;
    HFILE file = _lopen(path, OF_READ);
    if (file == HFILE_ERROR) return 0;
    _lclose(file);
    return 1;
}
