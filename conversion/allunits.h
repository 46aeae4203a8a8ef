// The every-unit window of the Conversion page: the page's quantity of its source unit in every
// unit that the page lists, a row each in the order of the page's lists, with the page's digits
// and decimal separator, each result right-aligned; a unit without a result says why in its row.
// Ctrl+C (or Copy) puts the whole table on the clipboard as tab-separated text; Esc (or Close)
// closes it.
#ifndef CONVERSION_ALLUNITS_H
#define CONVERSION_ALLUNITS_H

#include "catalogue/everyunit.h"
#include "ui/listbox.h"

class CCatalogueService;
class CWnd;

// What the window shows.
struct EveryUnitRequest {
    int categoryId;
    const char* categoryName;
    int sourceId;
    const char* sourceName;
    double quantity;
    NumberStyle style;
    // The page's source list: the units, in their order, are its items.
    CListBox units;
};

// Reads the listed units' stored texts through the service, as the page reads its tables, and
// shows the window over `owner` until the user closes it. Nothing opens when the table could not
// be read (the service has told why) or when the source unit has no amount or cannot be right
// (the page's calculation tells why).
void ShowEveryUnit(CWnd& owner, CCatalogueService& catalogue, const EveryUnitRequest& request);

#endif
