// The table wrappers: one object per open catalogue table, held by the application object.
// Pages call the table library on m_pData directly and stage field texts in the cached strings.
#ifndef CATALOGUE_TABLES_H
#define CATALOGUE_TABLES_H

#include "base/cstring.h"
#include "cbase/cbase.h"

// Whether two names (of fields, of tags) or expressions are the same without regard to the case
// of ASCII letters, which is how the engine takes names, and, with ignoreBlanks, to blanks
// anywhere: "CATID + UPPER(NAME)" and "catid+upper(name)" are one key expression.
bool SameIgnoringCase(const char* a, const char* b, bool ignoreBlanks = false);

class CTable {
public:
    // The open table, or null when the open failed; the owner closes it and sets it to null.
    DATA4* m_pData = nullptr;

    // The context the table was opened in, which holds its errors, and the path it was opened
    // from (to open it again after its index is rebuilt, and to name it in messages).
    CODE4* Context() const { return m_pCode4; }
    const char* Path() const { return m_strPath; }

    // Selects the tag of that name; a name the table has no tag for selects record-number order
    // and leaves an error recorded in the context.
    void SelectTag(const char* name);
    // Selects a tag read earlier with d4tag_selected; null selects record-number order.
    void RestoreTag(TAG4* tag);
    // The field's text in the current record at full width, trailing blanks included, in the
    // context's buffer: valid only until the next GetField on any table, so copy it at once.
    // A field the table does not have gives "" (and leaves an error recorded).
    const char* GetField(const char* name);
    // Puts the text, cut or blank-filled to the field's width, into the record buffer, which
    // becomes a pending change. A field the table does not have is left alone.
    void SetField(const char* name, const char* text);
    // Whether the table has a field of that name, compared without regard to case. Unlike
    // GetField it records no error when the field is missing.
    bool HasField(const char* name) const;

protected:
    CTable(CODE4* code4, const char* path);
    ~CTable() = default;
    CTable(const CTable&) = delete;
    CTable& operator=(const CTable&) = delete;

private:
    CODE4* m_pCode4;
    CString m_strPath;
};

// UNIT.DBF: ID C(5), CATEGORY, CATID C(3), NAME, QTYSTRING, HIDE, and optionally OFFSET and
// RECIPROCAL; tags "ID" and "CATID_NAME".
class CUnitTable : public CTable {
public:
    // Opens the table (d4open); the handle is not examined here.
    CUnitTable(CODE4* code4, const char* path) : CTable(code4, path) {}

    CString m_strId;
    CString m_strCategory;
    CString m_strCatId;
    CString m_strName;
    CString m_strQtyString;
    CString m_strHide;
    // Only in a table with the scale fields; otherwise they stay empty and are never read or
    // written.
    CString m_strOffset;
    CString m_strReciprocal;

    // Whether the table has both OFFSET and RECIPROCAL. Asked of the table each time, without a
    // lookup that could record an error.
    bool HasScaleFields() const;

    // Current record into the cached texts, and back into the record buffer; OFFSET and
    // RECIPROCAL only when the table has them.
    void LoadFields();
    void StoreFields();
};

// CATEGORY.DBF: ID C(3), NAME; tags "ID" and "NAME".
class CCategoryTable : public CTable {
public:
    CCategoryTable(CODE4* code4, const char* path) : CTable(code4, path) {}

    CString m_strId;
    CString m_strName;

    void LoadFields();
    void StoreFields();
};

#endif
