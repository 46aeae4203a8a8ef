#include "catalogue/nextid.h"

#include "catalogue/keytext.h"
#include "catalogue/schema.h"
#include "catalogue/tables.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

char* NextId(CTable* table, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return buffer;
    buffer[0] = '\0';
    if (!table || !table->m_pData) return buffer;
    DATA4* data = table->m_pData;

    TAG4* previous = d4tag_selected(data);
    table->SelectTag("ID");
    d4bottom(data);
    char last[32];
    snprintf(last, sizeof last, "%s", table->GetField("ID"));
    FIELD4* field = d4field(data, "ID");
    int width = field ? f4len(field) : 0;
    table->RestoreTag(previous);

    long long lowest = width == schema::kCategoryId.len ? 100 : width == schema::kUnitId.len ? 10000 : 1;
    // As atol: leading white space, an optional sign, then digits up to the first other character.
    long long greatest = strtoll(last, nullptr, 10);
    long long next = greatest < LLONG_MAX ? greatest + 1 : greatest;
    if (next < lowest) next = lowest;

    char text[32];
    snprintf(text, sizeof text, "%lld", next);
    if (width > 0 && static_cast<int>(strlen(text)) > width) return buffer;
    if (width > static_cast<int>(sizeof text) - 1 || static_cast<size_t>(width) >= capacity ||
        strlen(text) >= capacity)
        return buffer;
    PadLeftZeros(text, width);
    memcpy(buffer, text, strlen(text) + 1);
    return buffer;
}
