#include "letterbox/ui/kept_mail.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <system_error>
#include <tuple>

#include "letterbox/mail_records.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace letterbox {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "lmr kept mail 1\n";
constexpr const char* kSuffix = ".mail";
constexpr const char* kAsideSuffix = ".unstored";
// Above the largest file KeepMail writes for a mail the server can store: the three texts as
// long as their fields hold, the header, the key, the numbers and the length lines well within
// the rest. A larger file can never be stored and is not read.
constexpr int64_t kMaxFileBytes =
    sizeof(MAIL_MSG::cateName) + sizeof(MAIL_MSG::title) + sizeof(MAIL_MSG::content) + 1024;

// Only the account's own folder: another account signing in to the same client never sees it.
std::string AccountFolder(int account) { return platform::UserDataFolder() + "/" + std::to_string(account); }
std::string Folder(int account) { return AccountFolder(account) + "/unsent_mail"; }

// The account's folder and the kept mails' are this user's own, every step of the way: whoever
// can write a folder on it can put another folder in the place of the next.
bool FolderOnlyOurs(int account) { return platform::UserDataFolderOnlyOurs(Folder(account)); }

void PutNumber(std::string& out, const char* name, long long value) {
    out += name;
    out += ' ';
    out += std::to_string(value);
    out += '\n';
}
// Text fields carry their length: a title or body may hold any byte, line breaks included.
void PutText(std::string& out, const std::string& text) {
    out += std::to_string(text.size());
    out += '\n';
    out += text;
    out += '\n';
}

class Reader {
public:
    explicit Reader(const std::string& text) : text_(text) {}
    bool Line(std::string& line) {
        const size_t end = text_.find('\n', at_);
        if (end == std::string::npos) return false;
        line = text_.substr(at_, end - at_);
        at_ = end + 1;
        return true;
    }
    bool Number(const char* name, long long& value) {
        std::string line;
        const std::string prefix = std::string(name) + ' ';
        if (!Line(line) || line.compare(0, prefix.size(), prefix) != 0) return false;
        const std::string digits = line.substr(prefix.size());
        if (digits.empty() || digits.size() > 18 || digits.find_first_not_of("0123456789") != std::string::npos)
            return false;
        value = std::atoll(digits.c_str());
        return true;
    }
    bool Text(std::string& value) {
        std::string line;
        if (!Line(line) || line.empty() || line.size() > 9 || line.find_first_not_of("0123456789") != std::string::npos)
            return false;
        const size_t size = static_cast<size_t>(std::atoll(line.c_str()));
        if (text_.size() - at_ < size + 1 || text_[at_ + size] != '\n') return false;
        value = text_.substr(at_, size);
        at_ += size + 1;
        return true;
    }
    bool AtEnd() const { return at_ == text_.size(); }

private:
    const std::string& text_;
    size_t at_ = 0;
};

bool Parse(const std::string& text, KeptMail& mail) {
    if (text.compare(0, std::string(kHeader).size(), kHeader) != 0) return false;
    Reader in(text);
    std::string header;
    long long eid = 0, cateId = 0;
    if (!in.Line(header) || !in.Text(mail.key) || !in.Number("eid", eid) || !in.Number("cid", cateId) ||
        !in.Text(mail.cateName) || !in.Text(mail.title) || !in.Text(mail.content) || !in.AtEnd())
        return false;
    // The key names the file and goes into a request: only what the composer makes.
    if (mail.key.find_first_not_of("0123456789abcdef") != std::string::npos || eid > 0x7fffffff || cateId > 0x7fffffff)
        return false;
    // Stored cut short it would not be the mail kept.
    if (mail.title.size() >= sizeof(MAIL_MSG::title) || mail.content.size() >= sizeof(MAIL_MSG::content) ||
        mail.cateName.size() >= sizeof(MAIL_MSG::cateName))
        return false;
    mail.eid = static_cast<int>(eid);
    mail.cateId = static_cast<int>(cateId);
    return true;
}

// Renamed beside itself under a name no listing takes, never over another set aside before.
bool SetAside(const std::string& path) {
    for (int n = 0; n < 100; ++n) {
        // Built piece by piece: GCC 12's optimiser warned of an overflowing copy in the
        // concatenation of a temporary.
        std::string aside = path;
        if (n) {
            aside += '.';
            aside += std::to_string(n);
        }
        aside += kAsideSuffix;
        if (::renameat2(AT_FDCWD, path.c_str(), AT_FDCWD, aside.c_str(), RENAME_NOREPLACE) == 0) return true;
        if (errno != EEXIST) return false;
    }
    return false;
}

enum class Found { kMail, kNever, kNotNow };

// The file, when it is this user's own regular file (not a link), no larger than any kept mail,
// and reads as one; kNotNow when it could not be looked at now.
Found ReadKept(const std::string& path, KeptMailFile& kept, timespec& written) {
    struct stat st;
    if (::lstat(path.c_str(), &st) != 0) return Found::kNotNow;
    if (!S_ISREG(st.st_mode)) return Found::kNever;
    platform::UniqueFd fd = platform::OpenRegularFile(path, O_RDONLY | O_NOFOLLOW);
    if (!fd.Valid() || ::fstat(fd.Get(), &st) != 0) return Found::kNotNow;
    if (st.st_uid != ::geteuid() || st.st_size > kMaxFileBytes) return Found::kNever;
    written = st.st_mtim;
    std::string text;
    if (!platform::ReadWholeFile(fd, text, kMaxFileBytes)) return Found::kNever;
    kept.path = path;
    return Parse(text, kept.mail) ? Found::kMail : Found::kNever;
}

}  // namespace

bool KeepMail(int account, const KeptMail& mail, std::string* path) {
    if (account <= 0 || (mail.key.empty() && mail.eid <= 0)) return false;
    const std::string folder = Folder(account);
    if (!platform::CreateNativeFolders(folder) || !FolderOnlyOurs(account)) return false;
    std::string text = kHeader;
    PutText(text, mail.key);
    PutNumber(text, "eid", mail.eid);
    PutNumber(text, "cid", mail.cateId);
    PutText(text, mail.cateName);
    PutText(text, mail.title);
    PutText(text, mail.content);
    // A new mail is named by its key, a changed draft by its number: kept again, it replaces
    // what was kept of it before.
    const std::string file =
        folder + "/" + (mail.key.empty() ? "draft" + std::to_string(mail.eid) : mail.key) + kSuffix;
    if (!platform::WriteFileReplacing(file, text.data(), text.size())) return false;
    if (path) *path = file;
    return true;
}

KeptMailList KeptMails(int account) {
    KeptMailList list;
    if (account <= 0) return list;
    list.folder = Folder(account);
    std::error_code failed;
    if (!fs::exists(list.folder, failed)) return list;
    if (!FolderOnlyOurs(account)) {
        list.notOurs = true;
        return list;
    }
    std::vector<std::pair<std::pair<time_t, long>, KeptMailFile>> found;
    for (fs::directory_iterator it(list.folder, failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() <= std::string(kSuffix).size() ||
            name.compare(name.size() - std::string(kSuffix).size(), std::string::npos, kSuffix) != 0)
            continue;
        KeptMailFile kept;
        timespec written{};
        switch (ReadKept(it->path().string(), kept, written)) {
            case Found::kMail: found.push_back({{written.tv_sec, written.tv_nsec}, std::move(kept)}); break;
            case Found::kNever: list.setAside += SetAside(it->path().string()); break;
            case Found::kNotNow: break;
        }
    }
    std::sort(found.begin(), found.end(), [](const auto& a, const auto& b) {
        return std::tie(a.first, a.second.path) < std::tie(b.first, b.second.path);
    });
    for (auto& [when, kept] : found) list.mails.push_back(std::move(kept));
    return list;
}

bool ForgetKeptMail(const std::string& path) {
    std::error_code failed;
    return fs::remove(path, failed) && !failed;
}

}  // namespace letterbox
