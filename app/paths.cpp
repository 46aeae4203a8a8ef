#include "app/paths.h"

#include "base/utf8.h"

#include <cstdio>
#include <cstring>

namespace {

// Appends `text` to the terminated `dest`, cut so that it keeps its terminator within `capacity`.
void Append(char* dest, const char* text, size_t capacity) {
    size_t used = strlen(dest);
    if (used + 1 >= capacity) return;
    size_t room = capacity - 1 - used;
    size_t n = strlen(text);
    if (n > room) n = room;
    memmove(dest + used, text, n);
    dest[used + n] = '\0';
}

} // namespace

int JoinPath(char* destination, const char* directory, const char* name, size_t capacity) {
    if (!destination) return 0;
    if (capacity == 0) return 1;
    const bool intoName = name == destination;
    if (!directory) directory = "";
    if (!name) name = "";
    if (directory != destination) {
        size_t n = strlen(directory);
        if (n > capacity - 1) n = capacity - 1;
        memmove(destination, directory, n);
        destination[n] = '\0';
    } else {
        destination[capacity - 1] = '\0';
    }
    size_t len = strlen(destination);
    if (len > 0 && destination[len - 1] != '\\' && name[0] != '\\') Append(destination, "\\", capacity);
    if (!intoName) Append(destination, name, capacity);
    return 1;
}

char* StripFileName(char* path, int keepSeparator) {
    if (!path) return nullptr;
    size_t i = strlen(path);
    if (i == 0) return path;
    // Scan back from the last character; never before the first.
    i--;
    while (i > 0 && path[i] != '\\' && path[i] != ':') i--;
    // A bare file name has no directory part: the text becomes empty.
    if (path[i] == '\\' && keepSeparator)
        path[i + 1] = '\0';
    else
        path[i] = '\0';
    return path;
}

namespace {

// The folder's length in characters with the one backslash that JoinPath puts before a name.
size_t JoinedFolderLength(const char* folder) {
    size_t n = strlen(folder);
    size_t characters = Utf16Length(folder);
    return n > 0 && folder[n - 1] != '\\' ? characters + 1 : characters;
}

// The longest folder, backslash included, whose files' paths fit.
const size_t kLongestFolder = PATH_BYTES - 1 - LONGEST_FILE_NAME;

} // namespace

int FolderFits(const char* folder) { return folder && JoinedFolderLength(folder) <= kLongestFolder ? 1 : 0; }

void LongFolderMessage(char* out, size_t capacity, const char* what, const char* folder, const char* remedy) {
    if (!out || capacity == 0) return;
    if (!folder) folder = "";
    snprintf(out, capacity,
             "%s has a path of %u characters, more than this program can use (at most %u, with a backslash "
             "at its end):\n\n%s\n\n%s",
             what ? what : "", static_cast<unsigned>(Utf16Length(folder)),
             static_cast<unsigned>(kLongestFolder), folder, remedy ? remedy : "");
}
