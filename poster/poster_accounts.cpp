#include "poster/poster_accounts.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <ctime>
#include <filesystem>

#include "platform/base/file_io.h"
#include "poster/poster_text.h"
#include "poster/poster_xml.h"

namespace poster {

namespace {

std::string Stamp() {
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char text[32];
    std::strftime(text, sizeof(text), "%Y%m%d-%H%M%S", &local);
    return text;
}

// Beside the target, private from the first byte, renamed over it when whole.
bool WritePrivate(const std::string& path, const std::string& bytes) {
    const std::string temp = path + ".part";
    ::unlink(temp.c_str());
    const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n <= 0) break;
        done += static_cast<size_t>(n);
    }
    const bool ok = done == bytes.size() && ::fsync(fd) == 0;
    ::close(fd);
    if (!ok || ::rename(temp.c_str(), path.c_str()) != 0) {
        ::unlink(temp.c_str());
        return false;
    }
    ::chmod(path.c_str(), 0600);
    return true;
}

bool MakePrivateFolder(const std::filesystem::path& folder) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    if (!std::filesystem::is_directory(folder, ec)) return false;
    return ::chmod(folder.c_str(), 0700) == 0;
}

}  // namespace

TPosterAccounts::TPosterAccounts(std::string keyFile) : seal_(std::move(keyFile)) {}

std::string TPosterAccounts::FilePath(const std::string& baseFolder, int userId) {
    return baseFolder + "users/" + std::to_string(userId) + "/Poster.xml";
}

bool TPosterAccounts::Load(const std::string& path) {
    std::lock_guard<std::mutex> g(lock_);
    path_ = path;
    doc_.reset();
    unreadable_ = false;
    dirty_ = true;  // a new file is written at the first save
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) return true;
    std::string bytes;
    pugi::xml_document loaded;
    if (!platform::ReadWholeFile(path, bytes, 64 << 20) ||
        !loaded.load_buffer(bytes.data(), bytes.size(), pugi::parse_default | pugi::parse_declaration) ||
        !loaded.child("config")) {
        unreadable_ = true;
        return false;
    }
    doc_.reset(loaded);
    // Unchanged, unless it holds passwords still in the clear.
    plainPasswords_ = false;
    for (pugi::xml_node site : doc_.child("config").child("site").children()) {
        for (pugi::xml_node u = site.child("users").child("user"); u; u = u.next_sibling("user")) {
            const std::string stored = NodeText(u.child("password"));
            if (!stored.empty() && !TPasswordSeal::IsSealed(stored)) plainPasswords_ = true;
        }
    }
    dirty_ = plainPasswords_;
    return true;
}

bool TPosterAccounts::Unreadable() const {
    std::lock_guard<std::mutex> g(lock_);
    return unreadable_;
}

std::string TPosterAccounts::KeptAside() const {
    std::lock_guard<std::mutex> g(lock_);
    return keptAside_;
}

void TPosterAccounts::Activate() {
    std::lock_guard<std::mutex> g(lock_);
    active_ = true;
}

bool TPosterAccounts::Save() {
    std::lock_guard<std::mutex> w(writeLock_);
    return WriteOnce();
}

bool TPosterAccounts::SaveIfFree() {
    std::unique_lock<std::mutex> w(writeLock_, std::try_to_lock);
    return !w.owns_lock() || WriteOnce();
}

bool TPosterAccounts::WriteOnce() {
    {
        std::string path, bytes;
        bool keepAside = false;
        {
            std::lock_guard<std::mutex> g(lock_);
            if (!active_ || path_.empty()) return false;
            if (!dirty_) return true;
            path = path_;
            keepAside = unreadable_;
            if (!doc_.child("config")) {
                if (!doc_.first_child() || doc_.first_child().type() != pugi::node_declaration) {
                    pugi::xml_node decl = doc_.prepend_child(pugi::node_declaration);
                    decl.append_attribute("version") = "1.0";
                    decl.append_attribute("encoding") = "UTF-8";
                }
                doc_.append_child("config");
            }
            // Passwords of an older file, or typed in by hand into it, go out sealed.
            for (pugi::xml_node site : plainPasswords_ ? doc_.child("config").child("site").children()
                                                       : pugi::xml_node().children()) {
                for (pugi::xml_node u = site.child("users").child("user"); u; u = u.next_sibling("user")) {
                    pugi::xml_node p = u.child("password");
                    const std::string stored = NodeText(p);
                    if (p && !stored.empty() && !TPasswordSeal::IsSealed(stored)) SetText(p, seal_.Seal(stored));
                }
            }
            plainPasswords_ = false;
            bytes = SaveXml(doc_);
            dirty_ = false;
        }
        bool ok = false;
        const std::filesystem::path file(path);
        if (MakePrivateFolder(file.parent_path().parent_path()) && MakePrivateFolder(file.parent_path())) {
            ok = true;
            std::error_code ec;
            if (keepAside && std::filesystem::exists(file, ec)) {
                // The accounts in it may still be recovered by hand: keep it, under a new name.
                std::string aside = path + ".unreadable-" + Stamp();
                for (int n = 1; std::filesystem::exists(aside, ec); ++n) {
                    aside = path + ".unreadable-" + Stamp() + "-" + std::to_string(n);
                }
                ok = ::rename(path.c_str(), aside.c_str()) == 0;
                if (ok) {
                    std::lock_guard<std::mutex> g(lock_);
                    keptAside_ = aside;
                    unreadable_ = false;
                }
            }
            ok = ok && WritePrivate(path, bytes);
        }
        if (!ok) {
            std::lock_guard<std::mutex> g(lock_);
            dirty_ = true;  // still to be written
            return false;
        }
    }
    return true;
}

pugi::xml_node TPosterAccounts::SiteNode(const std::string& site, bool create) const {
    pugi::xml_document& doc = const_cast<pugi::xml_document&>(doc_);
    if (!create) return Child(Child(doc.child("config"), "site"), site);
    pugi::xml_node config = doc.child("config");
    if (!config) config = doc.append_child("config");
    return ChildOrCreate(ChildOrCreate(config, "site"), site);
}

int TPosterAccounts::RegType(const std::string& site) const {
    std::lock_guard<std::mutex> g(lock_);
    const pugi::xml_node node = SiteNode(site, false);
    if (!node || !HasAttr(node, "regtype")) return 0;
    return ParseIntOr(Attr(node, "regtype"), 0);
}

void TPosterAccounts::SetRegType(const std::string& site, int regType) {
    std::lock_guard<std::mutex> g(lock_);
    if (pugi::xml_node node = SiteNode(site, true)) {
        SetAttr(node, "regtype", std::to_string(regType));
        dirty_ = true;
    }
}

bool TPosterAccounts::HasUsers(const std::string& site) const {
    std::lock_guard<std::mutex> g(lock_);
    return static_cast<bool>(SiteNode(site, false).child("users"));
}

std::vector<TPosterAccount> TPosterAccounts::Users(const std::string& site) const {
    std::lock_guard<std::mutex> g(lock_);
    std::vector<TPosterAccount> out;
    for (pugi::xml_node u = SiteNode(site, false).child("users").child("user"); u; u = u.next_sibling("user")) {
        TPosterAccount a;
        a.userName = NodeText(u.child("username"));
        a.password = seal_.Open(NodeText(u.child("password")));
        a.email = NodeText(u.child("email"));
        a.time = Attr(u, "time");
        a.autoReg = HasAttr(u, "autoReg") && ParseBool(Attr(u, "autoReg"), false);
        a.hasEnable = HasAttr(u, "enable");
        a.enable = !a.hasEnable || ParseBool(Attr(u, "enable"), true);
        out.push_back(std::move(a));
    }
    return out;
}

void TPosterAccounts::InsertRegistered(const std::string& site, const std::string& userName,
                                       const std::string& password, const std::string& email,
                                       const std::string& time) {
    std::lock_guard<std::mutex> g(lock_);
    pugi::xml_node node = SiteNode(site, true);
    if (!node) return;
    pugi::xml_node users = node.child("users");
    if (!users) users = node.append_child("users");
    pugi::xml_node user = users.prepend_child("user");
    SetAttr(user, "time", time);
    SetAttr(user, "autoReg", "True");
    SetText(user.append_child("username"), userName);
    SetText(user.append_child("password"), seal_.Seal(password));
    SetText(user.append_child("email"), email);
    dirty_ = true;
}

void TPosterAccounts::AddByHand(const std::string& site, const std::string& userName, const std::string& password) {
    std::lock_guard<std::mutex> g(lock_);
    pugi::xml_node node = SiteNode(site, true);
    if (!node) return;
    pugi::xml_node users = node.child("users");
    if (!users) users = node.append_child("users");
    pugi::xml_node user = users.append_child("user");
    SetText(user.append_child("username"), userName);
    SetText(user.append_child("password"), seal_.Seal(password));
    dirty_ = true;
}

bool TPosterAccounts::Remove(const std::string& site, const std::string& userName) {
    std::lock_guard<std::mutex> g(lock_);
    pugi::xml_node users = SiteNode(site, false).child("users");
    for (pugi::xml_node u = users.child("user"); u; u = u.next_sibling("user")) {
        if (NodeText(u.child("username")) == userName) {
            users.remove_child(u);
            dirty_ = true;
            return true;
        }
    }
    return false;
}

void TPosterAccounts::Disable(const std::string& site, const std::string& userName) {
    std::lock_guard<std::mutex> g(lock_);
    for (pugi::xml_node u = SiteNode(site, false).child("users").child("user"); u; u = u.next_sibling("user")) {
        if (NodeText(u.child("username")) == userName && HasAttr(u, "autoReg") && ParseBool(Attr(u, "autoReg"), false)) {
            SetAttr(u, "enable", "False");
            dirty_ = true;
            return;
        }
    }
}

}  // namespace poster
