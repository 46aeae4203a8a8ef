#include "catalogue/nextid.h"

#include "catalogue/keytext.h"
#include "catalogue/schema.h"
#include "catalogue/tables.h"

#include <climits>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// As atol: leading white space, an optional sign, then digits up to the first other character.
long long IdValue(const char* text) { return text ? strtoll(text, nullptr, 10) : 0; }

// The tag named ID, or null; unlike d4tag, a table without one records no error.
TAG4* IdTag(DATA4* data) {
    for (TAG4* tag = d4tag_next(data, nullptr); tag; tag = d4tag_next(data, tag))
        if (strcmp(t4alias(tag), "ID") == 0) return tag;
    return nullptr;
}

} // namespace

char* NextId(CTable* table, char* buffer, size_t capacity) {
    if (!buffer || capacity == 0) return buffer;
    buffer[0] = '\0';
    if (!table || !table->m_pData) return buffer;
    DATA4* data = table->m_pData;

    // The ID tag's last entry is the greatest ID of an intact index; every record is read as
    // well, deleted ones included, so that a damaged tag (keys lost, or kept in the wrong order)
    // never hands out an ID that a record holds.
    TAG4* previous = d4tag_selected(data);
    TAG4* idTag = IdTag(data);
    long long greatest = 0;
    d4tag_select(data, idTag);
    if (idTag && d4bottom(data) == 0) greatest = IdValue(table->GetField("ID"));
    d4tag_select(data, nullptr);
    for (int rc = d4top(data); rc == 0 && !d4eof(data); rc = d4skip(data, 1)) {
        long long id = IdValue(table->GetField("ID"));
        if (id > greatest) greatest = id;
    }
    // Back on the last entry of the tag, as callers expect.
    d4tag_select(data, idTag);
    if (idTag) d4bottom(data);
    FIELD4* field = d4field(data, "ID");
    int width = field ? f4len(field) : 0;
    table->RestoreTag(previous);

    long long lowest = width == schema::kCategoryId.len ? 100 : width == schema::kUnitId.len ? 10000 : 1;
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
