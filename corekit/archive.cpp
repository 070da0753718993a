/*
 * Unpacks a zip archive with minizip, entry by entry. TUnzipFile opens it and moves minizip's
 * cursor, which is the state shared by the other functions: ExtractCurrentEntry and
 * CurrentEntryName act on the entry the cursor stands on, so it must be positioned first. The
 * stored name is converted to UTF-8, reduced by SafeEntryPath to a relative path, and then becomes
 * a folder or a file. For a file, data comes first, then permissions, then the modification time.
 */
#include "corekit/archive.h"

#include <fcntl.h>
#include <minizip/unzip.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <memory>
#include <vector>

#include "corekit/text_helpers.h"
#include "platform/base/codepage.h"
#include "platform/base/paths.h"
#include "platform/base/unique_fd.h"

namespace fs = std::filesystem;

namespace {

constexpr uLong kUtf8NameFlag = 1u << 11;
constexpr uLong kHostUnix = 3;
constexpr uLong kDosDirectory = 0x10;

struct ZipCloser {
    void operator()(void* zip) const noexcept { unzClose(zip); }
};
using ZipHandle = std::unique_ptr<void, ZipCloser>;

bool EndsWithZip(const char* path) {
    char ext[MAX_PATH] = {};
    return GetExtFromName(path, ext, sizeof(ext)) && strcasecmp(ext, "zip") == 0;
}

bool WriteAll(int fd, const char* data, size_t size) {
    // write may take fewer bytes than offered: if 40000 of 65536 are accepted, the next pass
    // offers the remaining 25536. A call interrupted by a signal before writing anything is
    // repeated.
    while (size > 0) {
        const ssize_t n = ::write(fd, data, size);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        data += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}

// Writes the open entry's data to target; the entry's CRC is checked at its close.
bool CopyEntryData(unzFile zip, const std::string& target, mode_t mode) {
    platform::UniqueFd fd(::open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, mode));
    if (!fd.Valid()) return false;
    std::vector<char> buffer(64 * 1024);
    bool ok = true;
    for (;;) {
        const int n = unzReadCurrentFile(zip, buffer.data(), static_cast<unsigned>(buffer.size()));
        if (n == 0) break;
        if (n < 0 || !WriteAll(fd.Get(), buffer.data(), static_cast<size_t>(n))) {
            ok = false;
            break;
        }
    }
    // open reduces mode by the umask and ignores it for a file that already exists; fchmod sets
    // the exact bits in both cases.
    if (ok && fchmod(fd.Get(), mode) != 0) ok = false;
    return ok;
}

void SetModificationTime(const std::string& target, const tm_unz& date) {
    struct tm tmv {};
    // minizip gives the full year while struct tm counts from 1900, so 2024 becomes 124. Months
    // start at 0 in both.
    tmv.tm_year = static_cast<int>(date.tm_year) - 1900;
    tmv.tm_mon = static_cast<int>(date.tm_mon);
    tmv.tm_mday = static_cast<int>(date.tm_mday);
    tmv.tm_hour = static_cast<int>(date.tm_hour);
    tmv.tm_min = static_cast<int>(date.tm_min);
    tmv.tm_sec = static_cast<int>(date.tm_sec);
    // The date is taken as local time, and -1 leaves it to mktime to decide whether daylight
    // saving applied.
    tmv.tm_isdst = -1;
    const time_t when = mktime(&tmv);
    if (when == -1) return;
    struct timespec times[2] = {{when, 0}, {when, 0}};
    utimensat(AT_FDCWD, target.c_str(), times, 0);
}

}  // namespace

namespace corekit {

std::optional<std::string> SafeEntryPath(const std::string& utf8Name) {
    if (utf8Name.empty() || utf8Name[0] == '/' || utf8Name[0] == '\\') return std::nullopt;
    if (utf8Name.size() >= 2 && std::isalpha(static_cast<unsigned char>(utf8Name[0])) && utf8Name[1] == ':') {
        return std::nullopt;
    }
    std::string relative;
    size_t start = 0;
    // Both separators split the name, and empty and "." parts are dropped: "a\./b//c.txt" gives
    // "a/b/c.txt", and "./" gives "". Any ".." part refuses the name, even in "a/../b", which
    // would stay inside.
    while (start <= utf8Name.size()) {
        size_t end = utf8Name.find_first_of("/\\", start);
        if (end == std::string::npos) end = utf8Name.size();
        const std::string part = utf8Name.substr(start, end - start);
        if (part == "..") return std::nullopt;
        if (!part.empty() && part != ".") {
            if (!relative.empty()) relative += '/';
            relative += part;
        }
        start = end + 1;
    }
    return relative;
}

bool CurrentEntryName(void* zip, std::string& utf8) {
    unz_file_info64 info {};
    // The first call only learns the name's length; the second fills a buffer of that size plus a
    // terminator.
    if (unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) return false;
    std::vector<char> name(info.size_filename + 1, '\0');
    if (unzGetCurrentFileInfo64(zip, &info, name.data(), static_cast<uLong>(name.size()), nullptr, 0, nullptr, 0) !=
        UNZ_OK) {
        return false;
    }
    const std::string stored(name.data(), info.size_filename);
    // In UTF-8 a '\' byte is always the separator, never half of a GBK character.
    utf8 = (info.flag & kUtf8NameFlag) ? stored : platform::Cp936ToUtf8(stored);
    return true;
}

bool ExtractCurrentEntry(void* zip, const std::string& nativeFolder) {
    unz_file_info64 info {};
    std::string utf8;
    if (!CurrentEntryName(zip, utf8) ||
        unzGetCurrentFileInfo64(zip, &info, nullptr, 0, nullptr, 0, nullptr, 0) != UNZ_OK) {
        return false;
    }
    const std::optional<std::string> relative = SafeEntryPath(utf8);
    if (!relative) return false;

    const fs::path folder(nativeFolder);
    const fs::path target = relative->empty() ? folder : folder / *relative;
    // back() has a character to read because SafeEntryPath has already refused an empty name. The
    // DOS directory bit counts only for entries not made on Unix.
    const bool isDirectory = utf8.back() == '/' || utf8.back() == '\\' ||
                             ((info.version >> 8) != kHostUnix && (info.external_fa & kDosDirectory));
    std::error_code ec;
    if (isDirectory || relative->empty()) {
        fs::create_directories(target, ec);
        // The outcome is judged by whether the folder is there, so one that already existed counts
        // as success.
        return fs::is_directory(target, ec);
    }
    fs::create_directories(target.parent_path(), ec);
    if (!fs::is_directory(target.parent_path(), ec)) return false;

    // Unix permission bits travel with archives made on Unix (executables stay executable);
    // the owner always keeps read and write access.
    mode_t mode = 0644;
    if ((info.version >> 8) == kHostUnix && (info.external_fa >> 16) != 0) {
        // The upper 16 bits hold the Unix mode; file type and set-id bits are masked off. For
        // example, 0100755 gives 0755 and 0100444 gives 0644.
        mode = static_cast<mode_t>(((info.external_fa >> 16) & 0777) | 0600);
    }
    if (unzOpenCurrentFile(zip) != UNZ_OK) return false;
    const std::string path = target.string();
    bool ok = CopyEntryData(zip, path, mode);
    if (unzCloseCurrentFile(zip) != UNZ_OK) ok = false;  // a CRC mismatch shows here
    if (!ok) {
        ::unlink(path.c_str());
        return false;
    }
    // CopyEntryData has closed the file by now, so no later write changes this time.
    SetModificationTime(path, info.tmu_date);
    return true;
}

}  // namespace corekit

int WINAPI TUnzipFile(const char* zipPath, const char* folder) {
    if (!zipPath || !folder) return TUNZIP_FAILED;
    if (!EndsWithZip(zipPath)) return 0;
    const std::string nativeZip = platform::ToNativePath(zipPath);
    ZipHandle zip(unzOpen64(nativeZip.c_str()));
    if (!zip) return TUNZIP_FAILED;
    unz_global_info64 global {};
    if (unzGetGlobalInfo64(zip.get(), &global) != UNZ_OK) return TUNZIP_FAILED;
    // An empty archive succeeds before the destination folder is created.
    if (global.number_entry == 0) return 0;
    if (!platform::CreateFolders(folder)) return TUNZIP_FAILED;
    const std::string nativeFolder = platform::ToNativePath(folder);

    bool ok = true;
    int rc = unzGoToFirstFile(zip.get());
    for (ZPOS64_T i = 0; i < global.number_entry && rc == UNZ_OK; ++i) {
        if (!corekit::ExtractCurrentEntry(zip.get(), nativeFolder)) ok = false;
        rc = unzGoToNextFile(zip.get());
    }
    // Moving past the last entry reports the end of the list, which is the normal finish; any
    // other code means the walk broke off.
    if (rc != UNZ_OK && rc != UNZ_END_OF_LIST_OF_FILE) ok = false;
    return ok ? 0 : TUNZIP_FAILED;
}
