// Path helpers of the application shell. JoinPath and StripFileName are portable; FileExists
// asks the platform (paths_win.cpp).
#ifndef APP_PATHS_H
#define APP_PATHS_H

#include <stddef.h>

// Every path the shell handles lives in a buffer of this size: at most 259 characters.
enum { PATH_BYTES = 260 };

// Joins a directory and a file name into `destination` (of `capacity` bytes): the directory,
// then one backslash unless the directory is empty, already ends with one, or the name begins
// with one, then the name. A null directory or name counts as empty. When the destination is
// the directory's own buffer it is not copied onto itself; when it is the name's own buffer the
// name is not appended again. The result is cut to capacity - 1 characters. Returns 1, or 0
// (writing nothing) when the destination is null.
//   "C:\APP\" + "QUORVEL.INI" -> "C:\APP\QUORVEL.INI";  "D:\DATA" + "UNIT.DBF" -> "D:\DATA\UNIT.DBF"
//   "C:" + "X" -> "C:\X";  "" + "UNIT.DBF" -> "UNIT.DBF"
int JoinPath(char* destination, const char* directory, const char* name, size_t capacity = PATH_BYTES);

// Cuts the file name off a path in place, at the last backslash or colon: with keepSeparator
// a backslash stays ("C:\APP\PROG.EXE" -> "C:\APP\"), without it the backslash goes too
// ("C:\APP"); a colon always goes ("C:PROG.EXE" -> "C"). A bare file name, with neither, has no
// directory part and becomes the empty text.
// Returns the path (null for null).
char* StripFileName(char* path, int keepSeparator);

// 1 when the file can be opened for reading, else 0 (also when it is locked or not readable).
int FileExists(const char* path);

#endif
