/*
 * Cuts a setting name at its first underscore into two bounded, terminated parts.
 */
#include "app/settingname.h"

#include <cstring>

namespace {

void CopyCut(char* dest, size_t capacity, const char* text, size_t length) {
    // Without this test, capacity - 1 would wrap round to a huge limit.
    if (capacity == 0) return;
    if (length > capacity - 1) length = capacity - 1;
    memcpy(dest, text, length);
    dest[length] = '\0';
}

} // namespace

void SplitSettingName(const char* name, char* section, size_t sectionCapacity, char* key,
                      size_t keyCapacity) {
    if (!name) name = "";
    // "Last_Unit_Id" gives Last and Unit_Id; "_Id" gives an empty section, not General.
    const char* underscore = strchr(name, '_');
    if (underscore) {
        CopyCut(section, sectionCapacity, name, static_cast<size_t>(underscore - name));
        CopyCut(key, keyCapacity, underscore + 1, strlen(underscore + 1));
    } else {
        CopyCut(section, sectionCapacity, "General", 7);
        CopyCut(key, keyCapacity, name, strlen(name));
    }
}
