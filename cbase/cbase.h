/* cbase: an xBase table engine for FoxPro tables (.DBF), their structural
 * compound indexes (.CDX) and memo files (.FPT).
 *
 * This header is the engine's whole public contract. It is plain C so that
 * the DLL can be called from any compiler; no exception ever crosses it.
 *
 * Results: 0 is success; positive values are positions (CB_AFTER, CB_EOF);
 * negative values are errors (CB_E_*). The context keeps the first error it
 * records ("sticky"): while it holds one, the operations that move, write or
 * open refuse with -1 (see each function). code4error_clear() ends that.
 */
#ifndef CBASE_CBASE_H
#define CBASE_CBASE_H

#include <stddef.h>

#ifdef __cplusplus
extern "C" {
#endif

#if defined(CBASE_STATIC)
#define CB_API
#elif defined(_WIN32)
#if defined(CBASE_BUILDING_DLL)
#define CB_API __declspec(dllexport)
#else
#define CB_API __declspec(dllimport)
#endif
#else
#define CB_API __attribute__((visibility("default")))
#endif

/* Positions. */
#define CB_SUCCESS 0
#define CB_AFTER 2 /* d4seek: not found, positioned on the next greater key */
#define CB_EOF 3   /* at end of file */
#define CB_BOF 4   /* d4skip: moved before the first entry; positioned on the first entry */

/* Errors. Every error has a text through code4error_text(): the file, the operation and the
 * reason, as in "UNIT.DBF: open: the file does not exist". */
#define CB_E_FAIL -1        /* refused: no table, or the context holds an error */
#define CB_E_OPEN -10       /* a file cannot be opened */
#define CB_E_CREATE -11     /* a file cannot be created */
#define CB_E_READ -20       /* a read failed or came back short */
#define CB_E_WRITE -21      /* a write failed (disk full, read-only file) */
#define CB_E_LOCK -22       /* a lock could not be taken */
#define CB_E_DATA -30       /* the .DBF is damaged or not a table */
#define CB_E_INDEX -31      /* the .CDX is damaged or not a compound index */
#define CB_E_MEMO -32       /* the .FPT is damaged or not a memo file */
#define CB_E_FIELD -40      /* no field of that name */
#define CB_E_TAG -41        /* no tag of that name */
#define CB_E_EXPR -42       /* a key or FOR expression cannot be evaluated */
#define CB_E_COLLATE -43    /* the tag uses a collation other than MACHINE */
#define CB_E_UNIQUE -44     /* a key would repeat in a unique tag */
#define CB_E_RECORD -50     /* no current record, or a record number out of range */
#define CB_E_MEMORY -60     /* out of memory */
#define CB_E_PARAM -70      /* a bad argument */
#define CB_E_UNSUPPORTED -80 /* a valid but unsupported feature */

/* Causes: what about a file made an error happen, from code4error_cause(). The code says which
 * operation failed (CB_E_OPEN, CB_E_WRITE, ...); the cause says why, whatever the code. */
#define CB_CAUSE_NONE 0      /* no error, or one that is not about a file (a bad argument, no field) */
#define CB_CAUSE_MISSING 1   /* the file or its folder does not exist */
#define CB_CAUSE_DENIED 2    /* the system denies access (permissions, a read-only file opened to write) */
#define CB_CAUSE_READ_ONLY 3 /* a write to a table or file that is open read-only */
#define CB_CAUSE_DAMAGED 4   /* the contents are not what the format requires (bad header, short file) */
#define CB_CAUSE_FULL 5      /* the disk is full */
#define CB_CAUSE_LOCKED 6    /* another handle holds the lock (only when not waiting for locks) */
#define CB_CAUSE_IO 7        /* any other failure of the system's file functions */

typedef struct DATA4_st DATA4;
typedef struct TAG4_st TAG4;
typedef struct FIELD4_st FIELD4;

/* The library context. The caller owns the storage (it is usually a member
 * or a static object); d4init fills it and allocates nothing, so it may be
 * called again as long as no table is open. Tables opened in one context
 * share its error state and its field-text buffer. Do not touch the members:
 * they are public only so that the caller can hold the struct by value. */
typedef struct CODE4_st {
  int errorCode;          /* first error recorded, 0 when none */
  int lockWaitForever;    /* nonzero: wait for a lock without limit (default) */
  int readOnly;           /* nonzero: open tables read-only (default 0) */
  int fsyncOnFlush;       /* nonzero: d4flush forces files to disk (default 1) */
  DATA4 *openTables;      /* tables open in this context */
  char *textBuf;          /* f4memo_str's buffer, freed when the last table closes */
  size_t textBufSize;
  const struct cb_file_hooks *hooks; /* file layer (cbase/file.h); NULL: the platform's */
  char errorText[400];    /* the message of errorCode: file, operation, reason */
  int errorCause;         /* the cause of errorCode (CB_CAUSE_*), 0 when none */
} CODE4;

/* ---- The 21 operations the program calls ---- */

/* Notes on the operations beyond their contract:
 * - d4skip moving before the first entry stays on it and returns CB_BOF.
 * - A table whose files are read-only opens for reading; a write then fails.
 * - The record buffer of a new or end-of-file position is blank: text-encoded
 *   fields blanks, binary fields (I B Y T, 4-byte memo pointers) zeros.
 * - f4assign stores text the way the field's type wants it (numbers right-
 *   aligned with their decimals, or '*' when too wide; dates from the digits
 *   of YYYYMMDD; logicals T/F from T t Y y / F f N n); a memo's text is
 *   written to the .FPT with the record. */
CB_API int d4init(CODE4 *c4);
CB_API DATA4 *d4open(CODE4 *c4, const char *path);
CB_API int d4close(DATA4 *d4);
CB_API int d4top(DATA4 *d4);
CB_API int d4bottom(DATA4 *d4);
CB_API int d4skip(DATA4 *d4, long count);
CB_API int d4eof(DATA4 *d4);
CB_API int d4seek(DATA4 *d4, const char *key);
CB_API TAG4 *d4tag(DATA4 *d4, const char *name);
CB_API void d4tag_select(DATA4 *d4, TAG4 *tag);
CB_API TAG4 *d4tag_selected(DATA4 *d4);
CB_API FIELD4 *d4field(DATA4 *d4, const char *name);
CB_API long d4recno(DATA4 *d4);
CB_API int d4deleted(DATA4 *d4);
CB_API void d4delete(DATA4 *d4);
CB_API int d4append_start(DATA4 *d4, int useMemoEntries);
CB_API void d4blank(DATA4 *d4);
CB_API int d4append(DATA4 *d4);
CB_API int d4flush(DATA4 *d4);
CB_API int f4assign(FIELD4 *f4, const char *text);
CB_API const char *f4memo_str(FIELD4 *f4);

/* ---- Beyond them: tools, tests and error reporting ---- */

/* Field definition for d4create. type is one of C N F D L M I B Y T. */
typedef struct {
  const char *name;
  char type;
  int len;
  int dec;
} FIELD4INFO;

/* Tag definition for d4create and d4tag_add. forExpr may be NULL. */
typedef struct {
  const char *name;
  const char *expr;
  const char *forExpr;
  int unique;     /* nonzero: one entry per distinct key */
  int descending; /* nonzero: descending order */
} TAG4INFO;

/* Creates a Visual FoxPro (0x30) table with the given fields (nFields of them)
 * and, when nTags > 0, a structural .CDX with those tags; memo fields get an
 * .FPT. Existing files are replaced. Returns the open table, or NULL. The
 * length of D L M I B Y T fields is fixed by the type; name rules: 1 to 10
 * letters, digits or _, not starting with a digit. Refused while the context
 * holds an error. */
CB_API DATA4 *d4create(CODE4 *c4, const char *path, const FIELD4INFO *fields, int nFields,
                       const TAG4INFO *tags, int nTags);
/* Adds a tag to the table's structural index (creating the .CDX and setting
 * the header flag when there is none) and indexes every record. A unique tag
 * holds one entry per distinct key; a descending tag is walked from its
 * greatest key. Refused while the context holds an error. */
CB_API int d4tag_add(DATA4 *d4, const TAG4INFO *tag);
/* Rebuilds every tag of the structural index from the records. Refused for a
 * tag whose keys the engine cannot compute (another collation than MACHINE,
 * an expression it cannot evaluate), and while the context holds an error. */
CB_API int d4reindex(DATA4 *d4);
/* Verifies the table, its index and memo file. Calls report once for each
 * problem (with a readable one-line text) and returns the number found,
 * or a negative error when the check itself could not run. */
typedef void (*cb_report_fn)(void *ctx, const char *problem);
CB_API int d4check(DATA4 *d4, cb_report_fn report, void *ctx);

/* Positions on record number recno (1-based); CB_EOF past the last. Writes a
 * pending change first; refused while the context holds an error. */
CB_API int d4go(DATA4 *d4, long recno);
CB_API long d4reccount(DATA4 *d4);
CB_API int d4num_fields(DATA4 *d4);
CB_API FIELD4 *d4field_j(DATA4 *d4, int j); /* 1-based */
CB_API const char *d4alias(DATA4 *d4);
/* Tags in index order: d4tag_next(d4, NULL) is the first, NULL after the last. */
CB_API TAG4 *d4tag_next(DATA4 *d4, TAG4 *tag);
CB_API const char *t4alias(TAG4 *t4);
CB_API const char *t4expr(TAG4 *t4);
CB_API const char *t4filter(TAG4 *t4); /* "" when none */
CB_API int t4unique(TAG4 *t4);
CB_API int t4descending(TAG4 *t4);

CB_API const char *f4name(FIELD4 *f4);
CB_API char f4type(FIELD4 *f4);
CB_API int f4len(FIELD4 *f4);
CB_API int f4decimals(FIELD4 *f4);
CB_API int f4null(FIELD4 *f4); /* nonzero when the field is NULL in the record */
/* The field's value as display text, in the context's text buffer like
 * f4memo_str: C at full width; V/Q at their length; N F trimmed ("12.50");
 * D "YYYYMMDD"; L "T" or "F"; I decimal; B with its decimals; Y with four
 * decimals; T "YYYYMMDDhhmmss"; memo types their data. Empty or NULL values
 * give "". */
CB_API const char *f4str(FIELD4 *f4);

CB_API int code4error(CODE4 *c4);
CB_API const char *code4error_text(CODE4 *c4);
CB_API void code4error_clear(CODE4 *c4);
CB_API int code4error_cause(CODE4 *c4);
CB_API const char *code4text(int code);

#ifdef __cplusplus
}
#endif

#endif
