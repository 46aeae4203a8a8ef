// The split of a setting name: "Main_DataDir" is key DataDir in section Main. Portable.
#ifndef APP_SETTINGNAME_H
#define APP_SETTINGNAME_H

#include <stddef.h>

// The section is the text before the first underscore and the key all of the text after it,
// further underscores included; a name without an underscore is the key in section "General".
// Each part is cut to its buffer's capacity less one. A null name is the empty key of "General".
void SplitSettingName(const char* name, char* section, size_t sectionCapacity, char* key, size_t keyCapacity);

#endif
