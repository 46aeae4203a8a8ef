// The change marks of the two tables a page lists from, taken before the page fills its lists,
// so that the page can tell on its next activation whether the lists still hold what the tables
// do and keep them.
#ifndef CATALOGUE_MARKS_H
#define CATALOGUE_MARKS_H

#include "cbase/cbase.h"

class CTable;

class CListedMarks {
public:
    // Reads both tables' marks as the files hold them now; a missing table or one whose marks
    // cannot be read leaves the marks unknown, which equal no others.
    void Read(CTable* categories, CTable* units);
    bool Known() const { return m_bKnown; }
    // Both known and alike: no write ended in either table between the two reads.
    bool Same(const CListedMarks& other) const;

private:
    bool m_bKnown = false;
    unsigned long m_marks[2][CB_CHANGE_MARKS] = {};
};

#endif
