// Path helpers of the application shell. JoinPath and StripFileName are portable; FileExists
// asks the platform (paths_win.cpp).
//
// Paths are UTF-8 text, so that a folder of any name keeps every character; the platform gets
// them through its wide functions. The separators are ASCII, which no UTF-8 sequence holds, so
// the helpers work on the bytes.
#ifndef APP_PATHS_H
#define APP_PATHS_H

#include <stddef.h>

#include <string>

// A path has at most 259 characters (UTF-16 units, as the platform counts them).
enum { PATH_BYTES = 260 };
// The buffer that holds any such path in UTF-8: each of its characters takes at most three bytes.
enum { PATH_TEXT_BYTES = 3 * (PATH_BYTES - 1) + 1 };

// Joins a directory and a file name into `destination` (of `capacity` bytes): the directory,
// then one backslash unless the directory is empty, already ends with one, or the name begins
// with one, then the name. A null directory or name counts as empty. When the destination is
// the directory's own buffer it is not copied onto itself; when it is the name's own buffer the
// name is not appended again. The result is cut to capacity - 1 bytes. Returns 1, or 0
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
// has a path of at most 259 characters, as JoinPath makes it.
int FolderFits(const char* folder);

// The message for a folder whose files' paths do not fit: `what` names the folder, then come its
// length in characters and the most that fits, the whole path on a line of its own, and
// `remedy`, what the user can do. "The program's folder", a folder of 248 characters, "Move the program ..."
// gives
//   The program's folder has a path of 248 characters, more than this program can use (at most
//   247, with a backslash at its end):
//   <blank line> C:\...\ <blank line> Move the program ...
void LongFolderMessage(char* out, size_t capacity, const char* what, const char* folder, const char* remedy);

// Where the running program lies, found through the wide API so that no name is cut and none
// loses a character.
struct ProgramLocation {
    // The program file's path and its folder with the trailing backslash, in UTF-8.
    std::string program, folder;
    // The same in the form that the ANSI code page spells, in UTF-8 as well: the path itself
    // when the code page has all its characters, else its short (8.3) form when the drive keeps
    // one that it has; else the path itself. For the trace channel, which takes text in the code
    // page, and for a settings file that older readers read in the code page too.
    std::string spelledProgram, spelledFolder;
};

// Finds the program file and its folder. Returns 1; returns 0 with `message` (of `capacity`
// bytes) telling the user why the folder cannot be used and what to do: its path does not fit
// (FolderFits).
int FindProgramFolder(ProgramLocation* location, char* message, size_t capacity);

// The UTF-8 text in the ANSI code page, a character that it lacks as its default character.
std::string AnsiText(const char* utf8);

// 1 when the file (a UTF-8 path) can be opened for reading, else 0 (also when it is locked or
// not readable).
int FileExists(const char* path);

#endif
