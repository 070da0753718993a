#include "platform/ui/shellapi.h"

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <mutex>
#include <span>
#include <thread>

#include "platform/base/codepage.h"
#include "platform/base/path_open.h"
#include "platform/base/paths.h"
#include "platform/base/process.h"
#include "platform/base/report.h"
#include "platform/base/text_case.h"
#include "platform/gfx/pictures/picture.h"

namespace {

std::mutex& HookLock() {
    static std::mutex lock;
    return lock;
}
platform::ui::testing::ShellLaunchHook& Hook() {
    static platform::ui::testing::ShellLaunchHook hook;
    return hook;
}

HINSTANCE Result(intptr_t code) { return reinterpret_cast<HINSTANCE>(code); }

// How long the opener's own verdict is waited for. An opener with no handler for the target
// (xdg-open's status 3) ends at once, and its failure is then the caller's result, so the box
// the caller shows for a failed open tells the user. One still running after this (a browser
// the opener runs in the foreground) has handed the target on.
constexpr DWORD kOpenerVerdictMs = 3000;

// Program and arguments are UTF-8. `what` names the target in the diagnostic lines without its
// path or query, which may carry a session. A missing or failing opener is reported: the
// caller's result alone would leave a user who pressed a link with nothing happening and no
// word why. An opener still running after its verdict's time is reaped beside, so it leaves no
// zombie, and its later failure is reported when it ends.
HINSTANCE Launch(const std::string& program, const std::vector<std::string>& args, const std::string& what) {
    {
        std::lock_guard<std::mutex> guard(HookLock());
        if (Hook()) {
            if (Hook()(program, args)) return Result(42);
            platform::Report(platform::ReportLevel::Warning, "ShellExecute: cannot start %s; %s not opened",
                             program.c_str(), what.c_str());
            return Result(SE_ERR_ACCESSDENIED);
        }
    }
    const std::string resolved = platform::ResolveProgram(program, true);
    if (resolved.empty()) {
        platform::Report(platform::ReportLevel::Warning, "ShellExecute: no desktop opener \"%s\" on PATH; %s not opened",
                         program.c_str(), what.c_str());
        return Result(SE_ERR_NOASSOC);
    }
    platform::SpawnOptions options;
    options.nativeText = true;
    const int pid = platform::SpawnProcess(resolved, args, options);
    if (pid <= 0) {
        platform::Report(platform::ReportLevel::Warning, "ShellExecute: cannot start %s; %s not opened",
                         resolved.c_str(), what.c_str());
        return Result(SE_ERR_ACCESSDENIED);
    }
    const auto failed = [resolved, what](int code) {
        platform::Report(platform::ReportLevel::Warning, "ShellExecute: %s ended with status %d; %s not opened",
                         resolved.c_str(), code, what.c_str());
    };
    int code = 0;
    if (platform::WaitProcess(pid, kOpenerVerdictMs, &code)) {
        if (code == 0) return Result(42);
        failed(code);
        return Result(SE_ERR_NOASSOC);
    }
    std::thread([pid, failed] {
        int late = 0;
        if (platform::WaitProcess(pid, INFINITE, &late) && late != 0) failed(late);
    }).detach();
    return Result(42);
}

bool EqualNoCase(std::string_view a, const char* b) { return platform::EqualsNoCase(std::string(a), b); }
bool StartsNoCase(std::string_view text, const char* prefix) {
    return platform::StartsWithNoCase(std::string(text), prefix);
}

// "scheme://host" of a web address, for diagnostics: its user name, password, path and query
// stay out.
std::string Origin(std::string_view address) {
    const size_t start = address.find("://") + 3;
    std::string_view authority = address.substr(start, address.find_first_of("/?#", start) - start);
    if (const size_t at = authority.rfind('@'); at != std::string_view::npos) authority.remove_prefix(at + 1);
    return platform::Cp936ToUtf8(std::string(address.substr(0, start)) + std::string(authority));
}

// An http(s) address with a host: the handler gets it as one argument, and blanks or control
// characters (which a handler may split or misread) refuse it.
bool IsWebAddress(std::string_view text) {
    size_t rest = 0;
    if (StartsNoCase(text, "http://")) rest = 7;
    else if (StartsNoCase(text, "https://")) rest = 8;
    else return false;
    if (text.size() == rest || text[rest] == '/') return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7F) return false;
    return true;
}

bool IsExplorer(std::string_view file) {
    const size_t slash = file.find_last_of("\\/");
    const std::string_view name = slash == std::string_view::npos ? file : file.substr(slash + 1);
    return EqualNoCase(name, "explorer.exe") || EqualNoCase(name, "explorer");
}

// "/select,<path>" (the path may be quoted): the file shown selected, else its folder opened.
HINSTANCE ShowFileInFolder(std::string_view parameters) {
    if (!StartsNoCase(parameters, "/select,")) return Result(SE_ERR_NOASSOC);
    std::string path(parameters.substr(8));
    if (path.size() >= 2 && path.front() == '"' && path.back() == '"') path = path.substr(1, path.size() - 2);
    if (path.empty()) return Result(SE_ERR_FNF);
    std::error_code error;
    const std::string native = platform::ToNativePath(path.c_str());
    if (native.empty() || !std::filesystem::is_regular_file(native, error)) return Result(SE_ERR_FNF);
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error) return Result(SE_ERR_FNF);
    for (const char* manager : {"nautilus", "dolphin"})
        if (!platform::ResolveProgram(manager, true).empty())
            return Launch(manager, {"--select", absolute.string()}, "the file's folder");
    return Launch("xdg-open", {absolute.parent_path().string()}, "the file's folder");
}

// A picture's extension: a desktop's opener picks its handler by the name, so a picture's
// bytes under another name ("poster.jar", "photo.desktop", "page.html") may run or render
// what it opens.
bool HasPictureExtension(const std::string& native) {
    const std::string name = std::filesystem::path(native).filename().string();
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos || dot == 0) return false;
    const std::string ext = platform::LowerAscii(name.substr(dot + 1));
    for (const char* known : {"png", "jpg", "jpeg", "jpe", "gif", "bmp", "dib", "ico"})
        if (ext == known) return true;
    return false;
}

// An existing picture file, by its name's extension and its first bytes both: shown by the
// desktop's viewer. Anything else is refused as having no opener.
HINSTANCE ShowPicture(std::string_view file) {
    std::error_code error;
    const std::string native = platform::ToNativePath(std::string(file).c_str());
    if (native.empty() || !HasPictureExtension(native) || !std::filesystem::is_regular_file(native, error))
        return Result(SE_ERR_NOASSOC);
    uint8_t head[16] = {};
    size_t got = 0;
    if (FILE* f = platform::OpenFile(std::string(file), "rb")) {
        got = std::fread(head, 1, sizeof head, f);
        std::fclose(f);
    }
    if (platform::gfx::SniffPictureFormat(std::span<const uint8_t>(head, got)) == platform::gfx::PictureFormat::Unknown)
        return Result(SE_ERR_NOASSOC);
    // An absolute path can be neither an option nor an address to the viewer.
    const std::filesystem::path absolute = std::filesystem::absolute(native, error);
    if (error) return Result(SE_ERR_FNF);
    return Launch("xdg-open", {absolute.string()}, "a picture");
}

}  // namespace

HINSTANCE ShellExecuteA(HWND, LPCSTR operation, LPCSTR file, LPCSTR parameters, LPCSTR, INT) {
    if (operation && *operation && !EqualNoCase(operation, "open")) return Result(SE_ERR_NOASSOC);
    if (!file || !*file) return Result(SE_ERR_FNF);
    const std::string_view target(file);
    if (IsExplorer(target)) return ShowFileInFolder(parameters ? parameters : "");
    // A web address takes no parameters; anything else (local files, programs, other schemes)
    // is not ours to start.
    if (parameters && *parameters) return Result(SE_ERR_NOASSOC);
    if (IsWebAddress(target)) return Launch("xdg-open", {platform::Cp936ToUtf8(target)}, "address " + Origin(target));
    if (target.find("://") == std::string_view::npos) return ShowPicture(target);
    return Result(SE_ERR_NOASSOC);
}

namespace platform::ui::testing {

void SetShellLaunchHook(ShellLaunchHook hook) {
    std::lock_guard<std::mutex> guard(HookLock());
    Hook() = std::move(hook);
}

}  // namespace platform::ui::testing
