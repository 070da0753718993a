// Files, folders and the program folder. Names cross this layer in code page 936 with
// either separator; the file system sees UTF-8 with '/'.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/base/export.h"
#include "platform/base/wintypes.h"

PLATFORM_PUBLIC_BEGIN

#define FILE_ATTRIBUTE_READONLY 0x00000001u
#define FILE_ATTRIBUTE_HIDDEN 0x00000002u
#define FILE_ATTRIBUTE_SYSTEM 0x00000004u
#define FILE_ATTRIBUTE_DIRECTORY 0x00000010u
#define FILE_ATTRIBUTE_ARCHIVE 0x00000020u
#define FILE_ATTRIBUTE_NORMAL 0x00000080u
#define INVALID_FILE_ATTRIBUTES ((DWORD)-1)

#define MOVEFILE_REPLACE_EXISTING 0x00000001u
#define MOVEFILE_COPY_ALLOWED 0x00000002u
#define MOVEFILE_WRITE_THROUGH 0x00000008u

#ifndef ERROR_DISK_FULL
#define ERROR_DISK_FULL 112L
#endif
#ifndef ERROR_INVALID_NAME
#define ERROR_INVALID_NAME 123L
#endif
#ifndef ERROR_NOT_SAME_DEVICE
#define ERROR_NOT_SAME_DEVICE 17L
#endif
#ifndef ERROR_DIRECTORY
#define ERROR_DIRECTORY 267L
#endif

namespace platform {

// The folder of the running executable, native (UTF-8) with a trailing '/'. The environment
// variable LMR_PROGRAM_DIR replaces it, so that a test's program folder reaches the processes
// it starts.
std::string ProgramFolder();
// What the client keeps for its users (chat history, their databases and caches, sign-in
// records) lives in the program folder's "users". Folders and files the platform creates there
// are their owner's alone (0700 and 0600): the program folder is readable by every local user.
std::string UserDataFolder();
// True when a native path names UserDataFolder() or something inside it.
bool IsUserDataPath(const std::string& nativePath);
// True when a native folder is UserDataFolder() or below it and, every step of the way from the
// user data's folder to it, each folder is this user's own and nobody else can write it: what is
// in it was put there by this user, and nobody else can put another folder (a link to another
// account's, or another folder renamed) or file in the place of one. The user data's folder may
// be a link (where the user placed it, on another disk); the folders below it are real folders.
bool UserDataFolderOnlyOurs(const std::string& nativeFolder);
// Sets (empty: clears) LMR_PROGRAM_DIR for this process and the processes it starts.
// Not safe against threads reading the environment at the same moment; call it from set-up code.
void SetProgramFolderOverride(const std::string& nativePath);
// The running executable, native; with the override set, its base name in the override folder.
std::string ExecutablePath();
// A file (not a folder) whose read-only attribute is set: no owner write bit. Root ignores the
// bits, so the platform's own file functions check this themselves.
bool IsReadOnlyFile(const std::string& nativePath);

// The last part of a native path.
std::string BaseName(const std::string& nativePath);

// A code page 936 path as the file system names it: UTF-8, every '\\' character a '/'.
// Bytes invalid in 936 become U+FFFD, so such a name cannot meet an existing file by accident.
std::string ToNativePath(const char* cp936Path);
// A native name back in code page 936; characters 936 lacks become '?'.
std::string FromNativePath(const std::string& utf8Path);
// True when a code page 936 path has a ".." part, split at either separator, so that it could
// climb out of the folder it is taken in. A backslash byte that ends a two-byte character
// separates nothing.
bool HasParentPart(std::string_view cp936Path);
// A file name (code page 936, no folders) cut, between characters, so that the name the file
// system stores (UTF-8) takes at most `maxNativeBytes`; the extension (from the last '.') is
// kept when it takes at most half of that. Names within the limit come back unchanged.
std::string FitFileName(std::string_view cp936Name, size_t maxNativeBytes);

// Creates the folder and every missing parent. True when the folder exists afterwards,
// whether or not it did before; otherwise false with the last error set. Folders of the user
// data (IsUserDataPath) on the way are made, or left, open to their owner only.
bool CreateFolders(const char* cp936Path);
// The same for a native (UTF-8) path.
bool CreateNativeFolders(std::string path);
// Size in bytes of a file; -1 (with the last error) when it cannot be read.
int64_t FileSize(const char* cp936Path);

}  // namespace platform

// Windows semantics kept where the suite can see them: the read-only attribute is enforced by
// these functions themselves (delete, replace and copy over a read-only file fail with
// ERROR_ACCESS_DENIED) rather than left to permission bits, which root ignores.
DWORD GetFileAttributesA(LPCSTR path);
// READONLY clears every write bit of a file and NORMAL or no READONLY gives the owner back
// write access; folders keep their write bits, as a read-only flag does not lock a folder.
BOOL SetFileAttributesA(LPCSTR path, DWORD attributes);
BOOL PathFileExistsA(LPCSTR path);
BOOL CreateDirectoryA(LPCSTR path, LPSECURITY_ATTRIBUTES security);
BOOL RemoveDirectoryA(LPCSTR path);
BOOL DeleteFileA(LPCSTR path);
// Moves a file or renames a folder; an existing target is an error (ERROR_ALREADY_EXISTS).
// Files move between file systems by copying.
BOOL MoveFileA(LPCSTR from, LPCSTR to);
// MOVEFILE_REPLACE_EXISTING replaces a target file atomically; MOVEFILE_COPY_ALLOWED permits a
// move to another file system.
BOOL MoveFileExA(LPCSTR from, LPCSTR to, DWORD flags);
// The copy is written beside the target and renamed over it, so a program or library being
// replaced while it runs keeps its old pages. Permission bits are copied.
BOOL CopyFileA(LPCSTR from, LPCSTR to, BOOL failIfExists);
// $TMPDIR or /tmp, with a trailing '/'. Returns the length written, or the size needed
// (terminator included) when the buffer is too small.
DWORD GetTempPathA(DWORD size, LPSTR buffer);
DWORD GetCurrentDirectoryA(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectoryA(LPCSTR path);
// A null module is the executable (see ExecutablePath); otherwise the file of a module that
// LoadLibraryA returned. Returns the length copied; a cut result returns `size` with
// ERROR_INSUFFICIENT_BUFFER, terminated as far as it fits.
DWORD GetModuleFileNameA(HMODULE module, LPSTR buffer, DWORD size);

#define GetFileAttributes GetFileAttributesA
#define SetFileAttributes SetFileAttributesA
#define PathFileExists PathFileExistsA
#define CreateDirectory CreateDirectoryA
#define RemoveDirectory RemoveDirectoryA
#define DeleteFile DeleteFileA
#define MoveFile MoveFileA
#define MoveFileEx MoveFileExA
#define CopyFile CopyFileA
#define GetTempPath GetTempPathA
#define GetCurrentDirectory GetCurrentDirectoryA
#define SetCurrentDirectory SetCurrentDirectoryA
#define GetModuleFileName GetModuleFileNameA

PLATFORM_PUBLIC_END
