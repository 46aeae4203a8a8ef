/* cbase: an xBase table engine for FoxPro tables (.DBF), their structural
 * compound indexes (.CDX) and memo files (.FPT).
 *
 * This header is the engine's whole public contract. It is plain C so that
 * the DLL can be called from any compiler; no exception ever crosses it.
 *
 * Results: 0 is success; positive values are positions (CB_AFTER, CB_EOF, CB_BOF);
 * negative values are errors (CB_E_*); code4text() gives a text for each. The context keeps the first error
 * it records ("sticky"): while it holds one, the operations that move, write or open refuse with -1 (see each
 * function). code4error_clear() ends that.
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
#define CB_E_FAIL -1         /* refused: no table, or the context holds an error */
#define CB_E_OPEN -10        /* a file cannot be opened */
#define CB_E_CREATE -11      /* a file cannot be created */
#define CB_E_READ -20        /* a read failed or came back short */
#define CB_E_WRITE -21       /* a write failed (disk full, read-only file) */
#define CB_E_LOCK -22        /* a lock could not be taken */
#define CB_E_DATA -30        /* the .DBF is damaged or not a table */
#define CB_E_INDEX -31       /* the .CDX is damaged or not a compound index */
#define CB_E_MEMO -32        /* the .FPT is damaged or not a memo file */
#define CB_E_FIELD -40       /* no field of that name */
#define CB_E_TAG -41         /* no tag of that name */
#define CB_E_EXPR -42        /* a key or FOR expression cannot be evaluated */
#define CB_E_COLLATE -43     /* the tag uses a collation other than MACHINE */
#define CB_E_UNIQUE -44      /* a key would repeat in a unique tag */
#define CB_E_RECORD -50      /* no current record, or a record number out of range */
#define CB_E_MEMORY -60      /* out of memory */
#define CB_E_PARAM -70       /* a bad argument */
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
#define CB_CAUSE_IN_USE 8    /* another program holds the file open and shares it with no one */

/* Parts: which of a table's files an error or a problem the check found concerns, from
 * code4error_part() and d4check's report. */
#define CB_PART_NONE 0  /* none, or not about a file (a bad argument, no field of that name) */
#define CB_PART_TABLE 1 /* the table itself (.DBF) */
#define CB_PART_INDEX 2 /* its structural index (.CDX) */
#define CB_PART_MEMO 3  /* its memo file (.FPT) */

/* What d4open does when the table's header names a structural index (.CDX) that is missing or
 * damaged (CODE4 indexMode). */
/* fsyncOnFlush: d4flush syncs, and so does every write that a later write relies on (see "Crashes
 * and power cuts" in the notes). */
#define CB_FSYNC_ORDERED 2

#define CB_INDEX_REQUIRED 0 /* the open fails (the default) */
#define CB_INDEX_OPTIONAL 1 /* the table opens without it; d4index_status says why */
#define CB_INDEX_IGNORED 2  /* the table opens without it even when it is sound (to replace it) */

typedef struct DATA4_st DATA4;
typedef struct TAG4_st TAG4;
typedef struct FIELD4_st FIELD4;

/* The library context. The caller owns the storage (it is usually a member
 * or a static object); d4init fills it and allocates nothing, so it may be
 * called again as long as no table is open. Tables opened in one context
 * share its error state and its field-text buffer. Do not touch the members:
 * they are public only so that the caller can hold the struct by value. */
typedef struct CODE4_st {
    int errorCode;       /* first error recorded, 0 when none */
    int lockWaitForever; /* nonzero: wait for a lock without limit (default); read by each call */
    int readOnly;        /* nonzero: open tables read-only (default 0) */
    int fsyncOnFlush;    /* nonzero: d4flush forces files to disk (default 1); CB_FSYNC_ORDERED:
                            writes are also ordered against power cuts (see the notes) */
    DATA4* openTables;   /* tables open in this context */
    char* textBuf;       /* f4memo_str's buffer, freed when the last table closes */
    size_t textBufSize;
    const struct cb_file_hooks* hooks; /* file layer (cbase/file.h); NULL: the platform's */
    char errorText[400];               /* the message of errorCode: file, operation, reason */
    int errorCause;                    /* the cause of errorCode (CB_CAUSE_*), 0 when none */
    int indexMode;        /* CB_INDEX_*: a missing or damaged structural index (default REQUIRED) */
    int errorPart;        /* the file of errorCode (CB_PART_*), 0 when none */
    char errorTable[260]; /* the alias of the table of errorCode, "" when none */
} CODE4;

/* ---- The operations the program calls ---- */

/* Notes on the operations beyond their contract:
 * - d4skip moving before the first entry stays on it and returns CB_BOF.
 * - A table whose files are read-only opens for reading; a write then fails.
 * - The record buffer of a new or end-of-file position is blank: text-encoded
 *   fields blanks, binary fields (I B Y T, 4-byte memo pointers) zeros.
 * - f4assign stores text the way the field's type wants it (numbers right-
 *   aligned with their decimals, or '*' when too wide; dates from the digits
 *   of YYYYMMDD; logicals T/F from T t Y y / F f N n); a memo's text is
 *   written to the .FPT with the record.
 *
 * The pending change: f4assign, d4blank and d4delete change the record buffer
 * only. Every operation that moves (d4top, d4bottom, d4skip, d4seek, d4go),
 * d4flush, d4append_start and d4close first writes that change, with its
 * index keys and memos, when the buffer stands for a record; at end of file
 * or after d4append_start it is dropped instead (d4append writes a new one).
 * A write that fails is not retried: the change is no longer pending, and
 * the table and its index still agree.
 *
 * Errors: a failing operation records its code, text, cause, part and table in the context
 * (the first one only, see above) and returns the code; the move, write and
 * open operations refuse with CB_E_FAIL while one is recorded, writing nothing.
 *
 * Crashes and power cuts: every write is ordered so that a process that dies, or
 * a machine that loses power, between any two writes or syncs leaves everything
 * d4flush made durable before intact, and the change in flight wholly there or
 * wholly absent once the table has been opened by a handle that can write:
 * - new memos go to fresh blocks and a flush syncs the .FPT before the .DBF, so
 *   no durable record points at a memo that is not, and a record's old memo is
 *   never overwritten;
 * - the .CDX records the record count and index generation (.DBF header) it
 *   matches; an update changes the .DBF side first, so an index left behind is
 *   seen by d4open, which reindexes under the header lock;
 * - an append that died before its count leaves at most one record past the
 *   count, which d4open (or d4reindex) cuts off; d4check names it as such. The
 *   record is cut only when the index neither counts it nor holds its key (an
 *   append writes its record and count before the index): one the index counts
 *   at the header's generation is a count lowered by one, which the open raises
 *   again; any other the index knows (or a table whose index is not open) is
 *   kept, d4check names it, and writes and d4reindex refuse with CB_E_DATA. A
 *   table without a structural index has only the append's order to go by, and
 *   its leftover is cut. More than one record past the count is damage: d4check
 *   names it and writes refuse with CB_E_DATA;
 * - d4create syncs each new file and, on POSIX, its folder, and writes the
 *   version byte last: a creation cut short leaves no table that opens;
 * - a batch of appends in flight (d4lock_all) is wholly there or wholly absent: its
 *   write-out marks the .DBF header, writes the records past the count, then moves the
 *   count and clears the mark in one write; d4open by a writer cuts an interrupted
 *   batch off, and d4check names it as such, not as damage. A batch whose records are
 *   counted but whose index is not written is reindexed by the next writer's d4open.
 * - an append whose count reached the disk before its record leaves a count one
 *   past the records the file holds; when the index does not count that record
 *   either, the table opens with the records the file holds, d4check names an
 *   interrupted append, and the next writer's d4open lowers the count. A count
 *   one past the records that the index counts, or further past, is damage:
 *   d4open refuses it with CB_E_DATA.
 * A handle that cannot repair (read-only, or the header lock is taken and
 * waiting is off) leaves it to d4check; its writes to an index out of step
 * refuse with CB_E_INDEX.
 *
 * The above holds for a disk that writes each file back as a whole at a sync.
 * A disk may also write a file's changed pages back in any order, at any time,
 * and a page sector by sector. With fsyncOnFlush CB_FSYNC_ORDERED each write
 * that a later one relies on reaches the disk first: a memo's blocks before the
 * memo file's next free block, and the memo file before the record that refers
 * to it; an append's record before its count; a key edit's new index generation
 * before the record; the table before an index update's pages, and those pages
 * before the index's stamp (so the stamp never vouches for pages that are not
 * on the disk); a batch's mark, then its records, then its count; a tag's new
 * pages before the index names it. A power cut anywhere then leaves what the
 * above says. It costs syncs: an indexed append makes three (the record, the
 * table before the index pages, the pages before the stamp), of which d4flush
 * would have made one, so an append flushed at once makes two more and each
 * of a run of appends flushed together three more; an edit of a key two more;
 * each memo written one more; a batch's write-out three more. Edits of no key
 * and reads cost nothing more. d4reindex syncs its new layout's switch before
 * it overwrites or cuts the old one whenever it syncs (two more).
 *
 * Sharing: tables are opened shared, and what a handle sees of other
 * processes' writes follows one rule. Every positioning operation (d4top,
 * d4bottom, d4skip, d4seek, d4go), and every field read after it until the
 * next one, reflects everything that other processes had written (their
 * d4flush, d4append, or a move that wrote their change) before that
 * operation began:
 * - Each reads one change marker afresh: along a tag, the index's change
 *   counter (which every index update moves, and which an append moves after
 *   writing its record and count); in record order, the table's date and
 *   record count. Cached index pages, the index's size and the record count
 *   are trusted only while that marker stands; a record number beyond the
 *   count makes the count be read again.
 * - The record it lands on is read from the file, so edits that change no
 *   marker are seen too. A memo is read when asked for.
 * - Readers take no locks, so an operation may meet another process's write
 *   halfway. What looks like damage then (a tag naming a record beyond the
 *   count, a node outside the file, pages out of order) is looked at again
 *   under the header and index locks, with everything read afresh, and only
 *   damage still there is reported; the context records nothing otherwise.
 *   A write by another process that is still under way when the operation
 *   begins may be seen in part or not at all.
 * - d4skip_cached, for long walks, reads no marker and trusts the caches
 *   that the last positioning operation emptied or checked (see there).
 *
 * Changing a record: the first change to a current record (f4assign,
 * d4delete, d4blank on a positioned record) takes that record's lock, at the
 * byte range FoxPro uses, so other FoxPro-style programs see it, and reads the
 * record afresh from the file; the change applies to that copy, and the lock
 * is held until the move, d4flush or d4close that writes (or drops) the
 * change. Two processes changing different fields of one record therefore
 * never undo each other's changes. A lock held by another handle makes the
 * change wait, without limit by default, or, when the context's
 * lockWaitForever is 0, fail at once with CB_E_LOCK (cause CB_CAUSE_LOCKED)
 * and leave the buffer unchanged. A buffer that will not be written (after
 * d4append_start, at end of file, a read-only table, or while the context
 * holds an error) takes no lock. Writes take the header and index locks and
 * read the count and the index's counter afresh under them, so they never
 * lose another process's append or index update.
 *
 * The lock order: every call takes its locks in one order, so that handles
 * waiting for each other's locks never wait in a circle:
 *   1. the whole-table lock (d4lock_all) or a record's lock (the first change),
 *   2. the header lock (appends, every write, d4lock_append, d4check, the
 *      repairs of d4open),
 *   3. the index lock (every index update, under the header lock).
 * d4lock_all takes its first two as one range of the .DBF (the header's byte
 * adjoins the whole-table range), so it waits for both at once and never holds
 * one while waiting for the other; a handle that holds the header lock already
 * takes the table's range alone.
 * A call waits (see lockWaitForever) only for a lock that comes after every
 * lock its handle holds. A call that needs one that comes before (a change to
 * a record, or d4lock_all, while the handle holds d4lock_append) only tries it:
 * when another handle holds it, the call fails at once with CB_E_LOCK (cause
 * CB_CAUSE_LOCKED), with or without waiting, and leaves everything as it was,
 * the buffer and the locks the handle held; release the append lock and try
 * again. The context's lockWaitForever is read by each call, so a change to it
 * counts from the next call on. */

/* Fills the caller's context with the defaults (wait for locks, read-write,
 * fsync on flush, no error) and allocates nothing. CB_SUCCESS, or CB_E_PARAM
 * for NULL. Not while tables of the context are open. */
CB_API int d4init(CODE4* c4);
/* Opens a table (".DBF" is added when path has no extension) with its
 * structural .CDX when the header says it has one and its .FPT when it has
 * memo fields (.DCX/.DCT for a .DBC); a companion is found in the table's
 * extension case, then upper, then lower case. Starts without position
 * (d4recno 0, no tag selected). Returns the table, or NULL with CB_E_OPEN (a
 * file cannot be opened: code4error_cause says missing, denied, ...),
 * CB_E_DATA / CB_E_INDEX / CB_E_MEMO (a file is damaged or not of its kind),
 * CB_E_UNSUPPORTED, CB_E_READ, CB_E_MEMORY or CB_E_PARAM (no path). A header
 * length that does not match the field descriptors is CB_E_DATA (the fields
 * would be read shifted). With the context's indexMode CB_INDEX_OPTIONAL, a
 * missing (CB_E_OPEN) or damaged (CB_E_INDEX) structural index does not fail
 * the open: the table opens without it (see d4index_status). Opened for
 * writing, it repairs what an interrupted writer left (see the notes). Refused
 * (NULL, nothing recorded) while the context holds an error. */
CB_API DATA4* d4open(CODE4* c4, const char* path);
/* Writes the pending change (unless the context holds an error: it is then
 * dropped), closes every file and frees the handle, whatever the result: d4
 * is invalid afterwards. CB_SUCCESS, the write's error, or CB_E_WRITE when a
 * file fails to close; CB_E_FAIL for NULL. */
CB_API int d4close(DATA4* d4);
/* Position on the first (d4top) or last (d4bottom) entry of the selected tag,
 * or record when none is selected, after writing the pending change and
 * refreshing (see above). CB_SUCCESS; CB_EOF on an empty table or tag, at end
 * of file; CB_E_INDEX when the tag names a record the table lacks, when a
 * tag without FOR is empty in a table with records, or when a leaf other than
 * the root holds no keys (both a lost key count; d4seek and d4skip report them
 * too, rather than skip those records); CB_E_READ, CB_E_LOCK and the write
 * errors of the pending change. Refused while the context holds an error. */
CB_API int d4top(DATA4* d4);
CB_API int d4bottom(DATA4* d4);
/* Moves count entries along the selected tag (record order when none),
 * backwards when negative; 0 rereads the current record. CB_SUCCESS; CB_EOF
 * past the last entry (positioned at end of file); CB_BOF before the first
 * (positioned on the first). CB_E_FAIL without a current record (recno 0,
 * the error is recorded), and the errors of d4top. Refused while the context
 * holds an error. */
CB_API int d4skip(DATA4* d4, long count);
/* Moves like d4skip, with the same results and positions, for a walk along
 * many entries: it reads no change marker, and reads index pages through the
 * index's cache and records through the table's cache, many records a read.
 * It sees the files as the last positioning operation of this handle (d4top,
 * d4bottom, d4skip, d4seek, d4go) saw them: everything other handles and
 * processes had written before that operation began is seen; what they wrote
 * after it may be seen in part or not at all, until the next positioning
 * operation. This handle's own writes are always seen. What looks like damage
 * is looked at again by a d4skip of the same count, whose rule then holds;
 * only damage still there is reported. Refused while the context holds an
 * error. */
CB_API int d4skip_cached(DATA4* d4, long count);
/* 1 at end of file, 0 otherwise; -1 while the context holds an error,
 * CB_E_FAIL for NULL. */
CB_API int d4eof(DATA4* d4);
/* Positions on the first entry of the selected tag (the first tag when none is
 * selected) whose key starts with the key built from text for the tag's type
 * (N I numbers, D "YYYYMMDD", L T/F, C its bytes, compared on their length).
 * CB_SUCCESS found; CB_AFTER not found, on the next greater key; CB_EOF when
 * no greater key exists (end of file). CB_E_TAG when the table has no tag,
 * CB_E_INDEX, CB_E_READ, and the errors of the pending change. Refused while
 * the context holds an error. */
CB_API int d4seek(DATA4* d4, const char* key);
/* The tag of that name (any case, cut to 10 characters), or NULL with CB_E_TAG.
 * The handle stays valid while the table is open. */
CB_API TAG4* d4tag(DATA4* d4, const char* name);
/* Selects the order of later positioning operations: tag, or record order for
 * NULL or a tag of another table. Does not move. */
CB_API void d4tag_select(DATA4* d4, TAG4* tag);
/* The selected tag, NULL for record order. */
CB_API TAG4* d4tag_selected(DATA4* d4);
/* The visible field of that name (trailing blanks ignored, any case), or NULL
 * with CB_E_FIELD. The handle stays valid while the table is open. */
CB_API FIELD4* d4field(DATA4* d4, const char* name);
/* The current record number: 0 with no position or after d4append_start,
 * d4reccount() + 1 at end of file; CB_E_FAIL for NULL. */
CB_API long d4recno(DATA4* d4);
/* 1 when the record buffer is marked deleted, 0 otherwise. */
CB_API int d4deleted(DATA4* d4);
/* Marks the record buffer deleted: a pending change (records are never
 * removed; every tag keeps them). Locks the record as f4assign does; a lock
 * or read that fails is recorded in the context and changes nothing. */
CB_API void d4delete(DATA4* d4);
/* Writes the pending change, then readies the buffer for d4append: it keeps
 * the current field values, with memo fields emptied or, when useMemoEntries
 * is set, given copies of the current memos. Leaves no position (recno 0).
 * CB_SUCCESS; CB_E_MEMO / CB_E_READ when a memo cannot be read, and the
 * errors of the pending change. Refused while the context holds an error. */
CB_API int d4append_start(DATA4* d4, int useMemoEntries);
/* Blanks the record buffer (see the notes): a pending change. Locks the
 * record as d4delete does. */
CB_API void d4blank(DATA4* d4);
/* Appends the buffer as a new record with its memos and the keys of every tag,
 * under the header and index locks; the new record becomes current.
 * CB_SUCCESS; CB_E_UNIQUE when a candidate tag already holds its key;
 * CB_E_EXPR / CB_E_COLLATE when a tag's keys cannot be computed; CB_E_WRITE
 * (read-only, disk full, the table or index would pass 2 GB); CB_E_LOCK;
 * CB_E_READ. A failed append leaves the table and its index as they were.
 * Damage that the write would make worse refuses it, writing nothing: CB_E_MEMO
 * when the memo file's next free block lies inside memos that records use;
 * CB_E_INDEX when the index's free list names a node in use, when a tag has
 * lost its keys (see d4top), or when the structural index is not open
 * (d4index_status). Refused while the context holds an error. */
CB_API int d4append(DATA4* d4);
/* Takes the header lock that every append takes (see the notes on waiting)
 * and holds it until d4unlock_append: no other handle appends or writes in
 * between, so what this handle reads, and the record it then appends, see
 * the table as it stands (for example, the next free key). This handle's own
 * d4append and other writes go on under it. Each call is paired with one
 * d4unlock_append; d4close releases what is still held. A read-only table
 * takes no lock (its d4append refuses). CB_SUCCESS; CB_E_LOCK (cause
 * CB_CAUSE_LOCKED) when waiting is off and another handle holds it.
 * While it is held, a change to a record that another handle has locked, and
 * d4lock_all while another handle holds a record, fail at once with CB_E_LOCK
 * (see the lock order in the notes). Refused while the context holds an error. */
CB_API int d4lock_append(DATA4* d4);
/* Releases one d4lock_append; CB_SUCCESS when none is held. Runs even while
 * the context holds an error, so that a failed step never leaves it held. The
 * last one also releases a whole-table lock kept for it (see d4unlock_all). */
CB_API int d4unlock_append(DATA4* d4);
/* Takes the whole-table lock (the range FoxPro locks for a table, covering every record's lock)
 * with the header lock, and holds both until d4unlock_all: a batch. No other handle appends,
 * locks a record or writes while it is held; this handle's writes go on under it without record
 * locks of their own. The count is read once, here. A d4append inside the batch writes only its
 * memos (and autoincrement values); its record and index keys stay in memory, with the index
 * lock held, until the batch is written out by d4unlock_all, d4flush, d4close or any other
 * operation than d4append_start, f4assign, d4blank and d4append (a move, d4check, d4reindex,
 * d4tag_add), which writes the records in large chunks with one count, then commits the keys as
 * one index update and releases the index lock (a batch of more than 8 MB of records also
 * writes its records out early). Other processes see the batch's records once it is written out.
 * Each call is paired with one d4unlock_all (they nest); d4close releases what is still held.
 * A read-only table takes no lock (its d4append refuses). Writes the pending change first.
 * The whole-table lock and the header lock are taken in one call, as one range of the .DBF that
 * holds exactly their bytes (the lock order in the notes); a handle that holds d4lock_append takes
 * the whole-table lock alone.
 * CB_SUCCESS; CB_E_LOCK (cause CB_CAUSE_LOCKED) when waiting is off and another handle holds a
 * lock in the range or the header lock, and at once, waiting or not, when this handle holds
 * d4lock_append and another handle a record lock (it then holds what it held before); CB_E_READ, CB_E_DATA (a
 * count beyond the file), and the errors of the pending change. Refused while the context holds an error.
 * Crashes, power cuts and failures inside a batch:
 * - dying anywhere in it, or before its records are synced, leaves every record flushed before
 *   the batch intact and the batch (since its last write-out) wholly there or wholly absent once
 *   the next writer opens the table; when its records are there and its index is not, that open
 *   reindexes;
 * - a d4append that fails inside the batch: before its record is written (CB_E_UNIQUE, CB_E_EXPR,
 *   a lock or read) it leaves the batch as it was; a failed index insert takes back every append
 *   of the batch since its last write-out, so the table and its index still agree;
 * - a write-out (commit) that fails puts the index back and takes back those appends too. */
CB_API int d4lock_all(DATA4* d4);
/* Releases one d4lock_all; the last one writes the batch out first. It does not sync: d4flush
 * makes the batch durable. CB_SUCCESS when none is held; the write-out's errors (CB_E_WRITE,
 * CB_E_READ, CB_E_INDEX) and CB_E_LOCK when an unlock fails; the locks are released in any case.
 * Runs even while the context holds an error (the batch's records are in the table already, so
 * their keys are written too). A lock goes as it was taken, whole: when this handle took
 * d4lock_append inside the batch and still holds it, the whole-table lock stays with the header
 * lock until that d4unlock_append (no other handle locks a record meanwhile). */
CB_API int d4unlock_all(DATA4* d4);
/* Writes the pending change and, unless the context's fsyncOnFlush is 0,
 * forces each file written since the last flush to disk: the .FPT, then the
 * .DBF, then the .CDX (with CB_FSYNC_ORDERED the writes have synced some of them
 * already; see the notes). Does not move.
 * CB_SUCCESS; the pending change's errors (CB_E_WRITE, CB_E_LOCK, CB_E_UNIQUE,
 * CB_E_EXPR, CB_E_COLLATE, CB_E_READ, and the damage refusals of d4append:
 * CB_E_MEMO, CB_E_INDEX); CB_E_WRITE when a sync fails. Refused while the
 * context holds an error. */
CB_API int d4flush(DATA4* d4);
/* Stores text in the record buffer's field (see the notes; NULL is ""): a
 * pending change. The first change to a current record locks it and reads it
 * afresh (see "Changing a record" above). CB_SUCCESS; CB_E_FAIL for NULL;
 * CB_E_LOCK (another handle holds the record's lock and the context does not
 * wait) and CB_E_READ, with nothing changed; CB_E_MEMORY. */
CB_API int f4assign(FIELD4* f4, const char* text);
/* The field's text in the context's text buffer (see f4str); a memo field's
 * data is read from the memo file. "" with CB_E_MEMO / CB_E_READ recorded when
 * the memo cannot be read. */
CB_API const char* f4memo_str(FIELD4* f4);

/* ---- Beyond them: tools, tests and error reporting ---- */

/* Field definition for d4create. type is one of C N F D L M I B Y T. */
typedef struct {
    const char* name;
    char type;
    int len;
    int dec;
} FIELD4INFO;

/* Tag definition for d4create and d4tag_add. forExpr may be NULL. */
typedef struct {
    const char* name;
    const char* expr;
    const char* forExpr;
    int unique;     /* nonzero: one entry per distinct key */
    int descending; /* nonzero: descending order */
} TAG4INFO;

/* Creates a Visual FoxPro (0x30) table with the given fields (nFields of them)
 * and, when nTags > 0, a structural .CDX with those tags; memo fields get an
 * .FPT. Existing files are replaced. Returns the open table, or NULL. The
 * length of D L M I B Y T fields is fixed by the type; name rules: 1 to 10
 * letters, digits or _, not starting with a digit. Refused while the context
 * holds an error. Fails with CB_E_PARAM (bad fields or tags), CB_E_CREATE
 * (a file cannot be created, or the context is read-only), CB_E_EXPR and the
 * errors of d4tag_add. */
CB_API DATA4* d4create(CODE4* c4, const char* path, const FIELD4INFO* fields, int nFields,
                       const TAG4INFO* tags, int nTags);
/* Adds a tag to the table's structural index (creating the .CDX and setting
 * the header flag when there is none) and indexes every record. A unique tag
 * holds one entry per distinct key; a descending tag is walked from its
 * greatest key. Writes the pending change first; leaves no cursor on the new
 * tag. CB_SUCCESS; CB_E_PARAM (no name or expression, a bad name),
 * CB_E_TAG (the name is in use), CB_E_EXPR, CB_E_WRITE (read-only: cause CB_CAUSE_READ_ONLY), CB_E_LOCK,
 * CB_E_READ. Dying before the end leaves an index the table does not refer to
 * (a new .CDX), or one out of step that the next writer's d4open rebuilds
 * without the tag. When the structural index is not open (d4index_status), its
 * file is replaced by a new index holding this tag. Refused while the context
 * holds an error. */
CB_API int d4tag_add(DATA4* d4, const TAG4INFO* tag);
/* Rebuilds every tag of the structural index from the records, after cutting
 * off an interrupted append's leftover (see the notes); the pages the index
 * header refers to are never overwritten, so dying halfway leaves the old index
 * or the new one. Refused for a tag whose keys the engine cannot compute
 * (another collation than MACHINE, an expression it cannot evaluate), for more
 * than one record past the count (CB_E_DATA), and while the context holds an
 * error. CB_SUCCESS (also without index); CB_E_EXPR / CB_E_COLLATE, CB_E_WRITE,
 * CB_E_LOCK, CB_E_READ; CB_E_INDEX when the header names an index that is not
 * open (d4index_status: its tags are unknown, d4tag_add them again). */
CB_API int d4reindex(DATA4* d4);
/* Replaces the structural index (open, damaged, missing or left aside by the
 * open) by a new one holding exactly the nTags tags, indexed from every record,
 * and sets the header flag when it was not set. A record one past the count is
 * judged first with the old index's evidence (see the notes): one the old index
 * knows is never cut, and one it cannot vouch for refuses with CB_E_DATA. The
 * new index is written to a file beside the old one (its name ends in '~'
 * instead of the extension's last letter), synced with the table, and then put
 * in the old one's place in one step that is itself durable (see
 * cb_file_hooks.replace), so that dying or a power cut at any moment leaves the
 * old index or the whole new one; the file left beside by dying is emptied by
 * the next replacement and looked at by no open. The TAG4 handles of the old
 * index are no longer valid, even when the replacement fails; no tag is
 * selected. CB_SUCCESS; CB_E_PARAM (no tags, a tag without name or
 * expression), CB_E_TAG, CB_E_EXPR, CB_E_DATA, CB_E_WRITE (read-only: cause
 * CB_CAUSE_READ_ONLY; on Windows also while another handle holds the old index
 * open, cause CB_CAUSE_DENIED: the old index then stays as it was), CB_E_LOCK, CB_E_READ, CB_E_UNSUPPORTED
 * (file hooks without replace). Refused while the context holds an error. */
CB_API int d4index_replace(DATA4* d4, const TAG4INFO* tags, int nTags);
/* Verifies the table, its index and memo file. Calls report once for each
 * problem (with the file it is in, CB_PART_TABLE, CB_PART_INDEX or CB_PART_MEMO,
 * and a readable one-line text) and returns the number found,
 * or a negative error when the check itself could not run. A structural
 * index that the open left out (see d4index_status) is one problem. Runs
 * under the header and index locks (none for a read-only table), so that no
 * other process's write is midway; CB_E_LOCK when they cannot be taken. */
typedef void (*cb_report_fn)(void* ctx, int part, const char* problem);
CB_API int d4check(DATA4* d4, cb_report_fn report, void* ctx);

/* Whether the structural index the header names is open. CB_SUCCESS when it
 * is, or when the table has none; otherwise the reason it is not, as recorded
 * by an open under CB_INDEX_OPTIONAL or CB_INDEX_IGNORED (nothing is recorded
 * in the context): CB_E_OPEN (the file is missing), CB_E_INDEX (it is damaged,
 * or the open left it aside). CB_E_FAIL for NULL. While it is not open the
 * table has no tags: reads go in record order, and d4append and the writes of
 * pending changes refuse with CB_E_INDEX, so that the index is not left
 * further behind; d4reindex refuses too (the tag definitions are lost), and
 * d4tag_add replaces the file with a new index holding that tag, after which
 * the status is CB_SUCCESS and writes go ahead. Does not move. */
CB_API int d4index_status(DATA4* d4);
/* The text of d4index_status: "<file>: <reason>", "" when the index is open or
 * there is none (or for NULL); never NULL. It stays valid until the next
 * d4index_problem on that table or its d4close. */
CB_API const char* d4index_problem(DATA4* d4);

/* Positions on record number recno (1-based), in any tag order; CB_EOF past the
 * last (at end of file). Writes a pending change first and reads the record
 * count afresh. CB_E_RECORD for recno < 1; CB_E_READ and the errors of the
 * pending change. Refused while the context holds an error. */
CB_API int d4go(DATA4* d4, long recno);
/* The record count as last read (deleted records included); CB_E_FAIL for NULL. */
CB_API long d4reccount(DATA4* d4);
/* The table's change marks, for a caller that keeps what it read and wants to know
 * whether to read again: the .DBF header's date, record count, index generation and
 * change counter, the .CDX's change counter (0 without one), read afresh from the
 * files with one small read each, and 1 when this handle holds a pending change
 * (else 0). This engine moves the header's change counter with every record it
 * writes or appends (an edit, a deletion, a recall, a blanked record) and with every
 * tag creation and reindex, whichever handle or process writes: read before the
 * records and compared later, unchanged marks mean that no write of this engine
 * ended in between. Other programs leave the counter as it is (zeros in the files
 * they create); their appends still move the count, and their other writes only the
 * date, once a day. Reads no record, takes no lock, keeps the position and the
 * pending change. CB_SUCCESS; CB_E_FAIL for NULL; CB_E_READ. Refused while the
 * context holds an error. */
#define CB_CHANGE_MARKS 6
CB_API int d4change_marks(DATA4* d4, unsigned long marks[CB_CHANGE_MARKS]);
/* The number of visible fields (not system ones such as _NullFlags). */
CB_API int d4num_fields(DATA4* d4);
CB_API FIELD4* d4field_j(DATA4* d4, int j); /* 1-based; NULL out of range */
/* The table's name without folder and extension. */
CB_API const char* d4alias(DATA4* d4);
/* Tags in index order: d4tag_next(d4, NULL) is the first, NULL after the last. */
CB_API TAG4* d4tag_next(DATA4* d4, TAG4* tag);
CB_API const char* t4alias(TAG4* t4);
CB_API const char* t4expr(TAG4* t4);
CB_API const char* t4filter(TAG4* t4); /* "" when none */
CB_API int t4unique(TAG4* t4);
CB_API int t4descending(TAG4* t4);

CB_API const char* f4name(FIELD4* f4);
CB_API char f4type(FIELD4* f4);
CB_API int f4len(FIELD4* f4);
CB_API int f4decimals(FIELD4* f4);
CB_API int f4null(FIELD4* f4); /* nonzero when the field is NULL in the record */
/* The field's value as display text, in the context's text buffer like
 * f4memo_str: C at full width; V/Q at their length; N F trimmed ("12.50");
 * D "YYYYMMDD"; L "T" or "F"; I decimal; B with its decimals; Y with four
 * decimals; T "YYYYMMDDhhmmss"; memo types their data. Empty or NULL values
 * give "". */
CB_API const char* f4str(FIELD4* f4);

/* The recorded error's code, 0 when none (CB_E_PARAM for NULL). */
CB_API int code4error(CODE4* c4);
/* Its message: "<file>: <operation>: <reason>", "" when none. */
CB_API const char* code4error_text(CODE4* c4);
/* Forgets the recorded error, its text, cause, part and table: operations run again. */
CB_API void code4error_clear(CODE4* c4);
/* The recorded error's cause (CB_CAUSE_*), CB_CAUSE_NONE when none. */
CB_API int code4error_cause(CODE4* c4);
/* The file the recorded error concerns (CB_PART_*): the table, its index or its memo file;
 * CB_PART_NONE when none is recorded or the error is not about a file (CB_PART_NONE for NULL). */
CB_API int code4error_part(CODE4* c4);
/* The alias of the table the recorded error concerns (as d4alias gives it; for a failed
 * d4open or d4create, the alias the table would have had), "" when none; never NULL. */
CB_API const char* code4error_table(CODE4* c4);
/* A short fixed text for any result code (positions and CB_E_*), "an unknown
 * code" for any other value; never NULL. */
CB_API const char* code4text(int code);

#ifdef __cplusplus
}
#endif

#endif
