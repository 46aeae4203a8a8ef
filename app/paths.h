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

// The longest name the program opens in a folder of its own: PREFIXES.TXT beside the program,
// CATEGORY.DBF in the data folder.
enum { LONGEST_FILE_NAME = 12 };

// 1 when every file the program opens in the folder (with or without its trailing backslash)
// has a path that fits a PATH_BYTES buffer, as JoinPath makes it: at most 259 characters.
int FolderFits(const char* folder);

// The message for a folder whose files' paths do not fit: `what` names the folder, then come its
// length and the most that fits, the whole path on a line of its own, and `remedy`, what the user
// can do. "The program's folder", a folder of 248 characters, "Move the program ..." gives
//   The program's folder has a path of 248 characters, more than this program can use (at most
//   247, with a backslash at its end):
//   <blank line> C:\...\ <blank line> Move the program ...
void LongFolderMessage(char* out, size_t capacity, const char* what, const char* folder, const char* remedy);

// Finds the running program file and its folder through the wide API, so that no name is cut and
// none loses a character, and gives both in the ANSI code page that the rest of the program uses:
// `program` (PATH_BYTES) the file's path, `folder` (PATH_BYTES) its folder with the trailing
// backslash. A path with a character that the code page cannot spell is given in its short
// (8.3) form. Returns 1; returns 0 with `message` (of `capacity` bytes) telling the user why the
// folder cannot be used and what to do: its path does not fit (FolderFits), or it has no short
// form that the code page can spell.
int FindProgramFolder(char* program, char* folder, char* message, size_t capacity);

// 1 when the file can be opened for reading, else 0 (also when it is locked or not readable).
int FileExists(const char* path);

#endif
