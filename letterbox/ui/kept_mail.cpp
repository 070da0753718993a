#include "letterbox/ui/kept_mail.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <system_error>

#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace letterbox {

namespace {

namespace fs = std::filesystem;

constexpr const char* kHeader = "lmr kept mail 1\n";
constexpr const char* kSuffix = ".mail";
// Larger than any mail the composer saves (title and content fit their fields).
constexpr int64_t kMaxFileBytes = 1 << 20;

// Only the account's own folder: another account signing in to the same client never sees it.
std::string Folder(int account) { return platform::UserDataFolder() + "/" + std::to_string(account) + "/unsent_mail"; }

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
    mail.eid = static_cast<int>(eid);
    mail.cateId = static_cast<int>(cateId);
    return true;
}

}  // namespace

bool KeepMail(int account, const KeptMail& mail, std::string* path) {
    if (account <= 0 || (mail.key.empty() && mail.eid <= 0)) return false;
    const std::string folder = Folder(account);
    if (!platform::CreateNativeFolders(folder)) return false;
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

std::vector<KeptMailFile> KeptMails(int account) {
    std::vector<KeptMailFile> found;
    if (account <= 0) return found;
    std::vector<std::pair<fs::file_time_type, std::string>> files;
    std::error_code failed;
    for (fs::directory_iterator it(Folder(account), failed), end; !failed && it != end; it.increment(failed)) {
        const std::string name = it->path().filename().string();
        if (name.empty() || name[0] == '.' || name.size() <= std::string(kSuffix).size() ||
            name.compare(name.size() - std::string(kSuffix).size(), std::string::npos, kSuffix) != 0)
            continue;
        std::error_code ignored;
        files.emplace_back(fs::last_write_time(it->path(), ignored), it->path().string());
    }
    std::sort(files.begin(), files.end());
    for (const auto& [when, path] : files) {
        std::string text;
        KeptMailFile kept{path, {}};
        if (platform::ReadWholeFile(path, text, kMaxFileBytes) && Parse(text, kept.mail)) found.push_back(std::move(kept));
    }
    return found;
}

bool ForgetKeptMail(const std::string& path) {
    std::error_code failed;
    return fs::remove(path, failed) && !failed;
}

}  // namespace letterbox
