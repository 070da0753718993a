#include "veneer/skin.h"

#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>

#include <sys/stat.h>

#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"
#include "platform/base/paths.h"
#include "veneer/tctrl.h"

using corekit::CMarkup;

namespace {

constexpr int kTextSize = 1024;   // element texts
constexpr int kKeySize = 32;      // text keys into lang.xml
constexpr int kStateSize = 260;   // picture names of a control state
constexpr int kMinStride = 260;   // rows of the three-picture lookups

// Parsed skin documents by composed path. Only the UI thread uses it, so it has no lock;
// ufid.xml files never enter it (they are read and written through the file, see below).
std::map<std::string, std::unique_ptr<CMarkup>>& Cache() {
    static std::map<std::string, std::unique_ptr<CMarkup>> cache;
    return cache;
}

// Held for the whole load-change-save of a ufid.xml, so that a worker asking for avatars and
// the UI thread writing the same file never see or save a half-updated copy.
std::mutex& UserFileLock() {
    static std::mutex lock;
    return lock;
}

int CopyIfFits(const CString& text, char* buffer, int size) {
    if (!buffer || size <= 0 || text.GetLength() >= size) return 0;
    std::memcpy(buffer, text.GetString(), static_cast<size_t>(text.GetLength()) + 1);
    return 1;
}

CString Folder() {
    char folder[kTextSize] = {};
    GetCurModulePath(folder, sizeof(folder));
    return folder;
}

CString SkinsPath() { return Folder() + "/skins/"; }

// Names stored in skin files may use '\'; CString::Replace leaves GBK trail bytes alone.
CString Slashed(CString text) {
    text.Replace('\\', '/');
    return text;
}

CString Arg(const char* text) { return Slashed(text ? text : ""); }

CString CurrentTheme() {
    char theme[kTextSize] = {};
    GetTheme(theme, sizeof(theme));
    return theme;
}

CString LayoutPath(const char* dialog, const char* theme) {
    return SkinsPath() + Arg(theme) + "/xml/" + Arg(dialog) + ".xml";
}

CString UserFolder(int userId) {
    CString folder;
    folder.Format("%suser/%d", SkinsPath().GetString(), userId);
    return folder;
}

CString UfidPath(int userId) { return UserFolder(userId) + "/ufid.xml"; }

// The cached document of a file, positioned at the top; null when the file does not load
// (nothing is cached then, so the next lookup tries again).
CMarkup* GetDoc(const CString& path) {
    auto& cache = Cache();
    const std::string key(path.GetString());
    auto found = cache.find(key);
    if (found == cache.end()) {
        auto doc = std::make_unique<CMarkup>();
        if (!doc->Load(path)) return nullptr;
        found = cache.emplace(key, std::move(doc)).first;
    }
    found->second->ResetPos();
    return found->second.get();
}

CString ChildText(CMarkup* doc, const char* name, int maxSize = kTextSize) {
    std::string buffer(static_cast<size_t>(maxSize), '\0');
    if (!MkGet(doc, name, buffer.data(), maxSize)) return CString();
    return CString(buffer.c_str());
}

int ChildInt(CMarkup* doc, const char* name, int missing = 0) {
    int value = missing;
    MkGetInt(doc, name, &value);
    return value;
}

// Moves the document's child position to the first "ctrl" of the layout whose "name" equals
// ctrl, with the main position on "control". Callers step out with OutOfElem.
bool FindCtrl(CMarkup* doc, const char* ctrl) {
    if (!doc->FindElem() || !doc->FindChildElem("control") || !doc->IntoElem()) return false;
    const char* wanted = ctrl ? ctrl : "";
    while (doc->FindChildElem("ctrl")) {
        if (std::strcmp(ChildText(doc, "name").GetString(), wanted) == 0) return true;
    }
    doc->OutOfElem();
    return false;
}

// Reads one child of a control; false when the layout or the control is missing.
bool CtrlText(const char* dialog, const char* ctrl, const char* theme, const char* child, int maxSize,
              CString& text) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!doc || !FindCtrl(doc, ctrl)) return false;
    text = ChildText(doc, child, maxSize);
    doc->OutOfElem();
    return true;
}

int ThmlgText(const char* name, char* buffer, int size) {
    CMarkup* doc = GetDoc(SkinsPath() + "skins.xml");
    if (!doc || !doc->FindElem() || !doc->FindChildElem("thmlg")) return 0;
    return CopyIfFits(ChildText(doc, name), buffer, size);
}

int CtrlPicture1(const char* state, const char* dialog, const char* ctrl, char* buffer, int size,
                 const char* theme) {
    CString name;
    if (!CtrlText(dialog, ctrl, theme, state, kStateSize, name)) return 0;
    return CopyIfFits(veneer::SkinPicturePath(Slashed(name)), buffer, size);
}

int CtrlPicture3(const char* state, const char* dialog, const char* ctrl, char* buffers, int stride,
                 const char* theme) {
    CString names;
    if (!buffers || stride < kMinStride || !CtrlText(dialog, ctrl, theme, state, kStateSize, names))
        return 0;
    CString parts[3];
    if (Split(names, ';', parts, 3, kTextSize) < 3) return 0;
    const CString base = SkinsPath() + CurrentTheme() + "/";
    CString paths[3];
    for (int i = 0; i < 3; ++i) {
        // Split keeps the last part whatever its length; a cut-off part reads as empty too.
        if (parts[i].GetLength() >= kTextSize) parts[i].Empty();
        paths[i] = base + Slashed(parts[i]);
        if (paths[i].GetLength() >= stride) return 0;  // never write past a row
    }
    for (int i = 0; i < 3; ++i) CopyIfFits(paths[i], buffers + static_cast<ptrdiff_t>(i) * stride, stride);
    return 1;
}

int CtrlLangText(const char* child, const char* dialog, const char* ctrl, char* buffer, int size,
                 const char* theme) {
    CString key;
    if (!CtrlText(dialog, ctrl, theme, child, kKeySize, key)) return 0;
    char lang[kTextSize] = {};
    GetLang(lang, sizeof(lang));
    // An empty language would match any element.
    if (!lang[0]) return 0;
    CMarkup* doc = GetDoc(SkinsPath() + "lang.xml");
    if (!doc || !doc->FindElem() || !doc->FindChildElem(lang)) return 0;
    return CopyIfFits(ChildText(doc, key), buffer, size);
}

// A ufid.xml loaded into a document of its own; an "lmr" document when the file is missing or
// unreadable. Call with the user-file lock held.
CMarkup LoadUfid(const CString& path, bool* loaded = nullptr) {
    CMarkup doc;
    const bool ok = doc.Load(path);
    if (!ok) InitMk(&doc);
    if (loaded) *loaded = ok;
    return doc;
}

// The faces each friend chose, as read from one ufid.xml: uid -> fid (-1 when the entry has
// none). A list asks for every friend's avatar in a row, so the file is read again only when
// its stamp changes or this process saved it. Use with the user-file lock held.
struct FaceTable {
    bool present = false;
    struct timespec mtime{};
    off_t size = 0;
    ino_t inode = 0;
    std::map<int, int> fids;
};

std::map<std::string, FaceTable>& FaceTables() {
    static std::map<std::string, FaceTable> tables;
    return tables;
}

const FaceTable& Faces(const CString& path) {
    struct stat st{};
    const bool present = ::stat(platform::ToNativePath(path).c_str(), &st) == 0;
    FaceTable& table = FaceTables()[path.GetString()];
    if (table.present == present &&
        (!present || (table.mtime.tv_sec == st.st_mtim.tv_sec && table.mtime.tv_nsec == st.st_mtim.tv_nsec &&
                      table.size == st.st_size && table.inode == st.st_ino)))
        return table;
    table = FaceTable{};
    CMarkup doc;
    if (!present || !doc.Load(path)) return table;  // unreadable now: read again next time
    table.present = true;
    table.mtime = st.st_mtim;
    table.size = st.st_size;
    table.inode = st.st_ino;
    doc.ResetPos();
    if (!doc.FindElem()) return table;
    while (doc.FindChildElem("user")) {
        int uid = 0;
        // The first entry of a friend is the one that counts.
        if (MkGetInt(&doc, "uid", &uid)) table.fids.emplace(uid, ChildInt(&doc, "fid", -1));
    }
    return table;
}

// Saves a changed ufid.xml; a read-only file is opened for the write and given its attributes
// back. Call with the user-file lock held.
bool SaveUfid(const CMarkup& doc, const CString& path) {
    // A save within the file system's stamp granularity must not leave a stale table.
    FaceTables().erase(path.GetString());
    const int attributes = AccessFile(path);
    const bool saved = doc.Save(path);
    if (attributes != static_cast<int>(INVALID_FILE_ATTRIBUTES) && (attributes & FILE_ATTRIBUTE_READONLY))
        ReleaseFile(path, attributes);
    return saved;
}

// Child position on the first "user" whose "uid" is friendId, main position on the root.
bool FindFriend(CMarkup& doc, int friendId) {
    doc.ResetPos();
    if (!doc.FindElem()) return false;
    while (doc.FindChildElem("user")) {
        int uid = 0;
        if (MkGetInt(&doc, "uid", &uid) && uid == friendId) return true;
    }
    return false;
}

}  // namespace

int WINAPI GetTheme(char* buffer, int size) { return ThmlgText("theme", buffer, size); }

int WINAPI GetLang(char* buffer, int size) { return ThmlgText("lang", buffer, size); }

int WINAPI SetTheme(const char*) { return 1; }

int WINAPI SetLang(const char*) { return 1; }

int WINAPI GetSysIcon(const char* name, char* buffer, int size) {
    const CString folder = SkinsPath() + CurrentTheme() + "/sysicon/";
    // The name is often a received file's extension: it must not lead out of the folder.
    const CString icon = Arg(name);
    CString path = folder + icon + ".png";
    if (icon.Find('/') >= 0 || !PathFileExistsA(path)) {
        path = folder + "unknown.png";
        if (!PathFileExistsA(path)) return 0;
    }
    return CopyIfFits(path, buffer, size);
}

int WINAPI GetDlgSize(const char* dialog, SIZE* size, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!size || !doc || !doc->FindElem() || !doc->FindChildElem("dialog")) return 0;
    size->cx = ChildInt(doc, "width");
    size->cy = ChildInt(doc, "height");
    return 1;
}

int WINAPI GetDlgType(const char* dialog, tagTDLG_TYPE* type, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!type || !doc || !doc->FindElem() || !doc->FindChildElem("dialog")) return 0;
    type->shadow = ChildInt(doc, "shadow");
    type->resize = ChildInt(doc, "resize");
    type->round = ChildInt(doc, "round");
    type->move = ChildInt(doc, "move");
    type->frame = ChildInt(doc, "frame");
    type->child = ChildInt(doc, "child");
    return 1;
}

int WINAPI GetDlgPicture(const char* dialog, char* buffer, int size, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!doc || !doc->FindElem() || !doc->FindChildElem("dialog")) return 0;
    const CString background = ChildText(doc, "background", kStateSize);
    return CopyIfFits(veneer::SkinPicturePath(Slashed(background)), buffer, size);
}

int WINAPI GetCtrlFont(const char* dialog, const char* ctrl, veneer::TFont* font, int, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!font || !doc || !FindCtrl(doc, ctrl)) return 0;
    doc->IntoElem();  // main: the ctrl
    if (!doc->FindChildElem("font")) {
        doc->OutOfElem();
        doc->OutOfElem();
        return 0;
    }
    veneer::TFont read;
    read.size = ChildInt(doc, "size");
    read.bold = ChildInt(doc, "bold");
    read.italic = ChildInt(doc, "italic");
    read.underline = ChildInt(doc, "underline");
    read.antialias = ChildInt(doc, "antialias");
    read.shadow = ChildInt(doc, "shadow");
    CopyIfFits(ChildText(doc, "name"), read.face, sizeof(read.face));
    doc->IntoElem();  // main: the font
    if (doc->FindChildElem("color")) {
        read.color = RGB(ChildInt(doc, "red") & 0xFF, ChildInt(doc, "green") & 0xFF, ChildInt(doc, "blue") & 0xFF);
    }
    doc->OutOfElem();
    doc->OutOfElem();
    doc->OutOfElem();
    *font = read;
    return 1;
}

int WINAPI GetCtrlText(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlLangText("text", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlText2(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlLangText("text_2", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlDesc(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    CString desc;
    if (!CtrlText(dialog, ctrl, theme, "desc", kTextSize, desc) || desc.IsEmpty()) return 0;
    return CopyIfFits(desc, buffer, size);
}

int WINAPI GetCtrlPos(const char* dialog, const char* ctrl, POINT* point, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!point || !doc || !FindCtrl(doc, ctrl)) return 0;
    point->x = ChildInt(doc, "left");
    point->y = ChildInt(doc, "top");
    doc->OutOfElem();
    return 1;
}

int WINAPI GetCtrlSize(const char* dialog, const char* ctrl, SIZE* size, const char* theme) {
    CMarkup* doc = GetDoc(LayoutPath(dialog, theme));
    if (!size || !doc || !FindCtrl(doc, ctrl)) return 0;
    size->cx = ChildInt(doc, "width");
    size->cy = ChildInt(doc, "height");
    doc->OutOfElem();
    return 1;
}

int WINAPI GetCtrlNormal1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlPicture1("normal", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlHover1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlPicture1("hover", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlClicked1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlPicture1("clicked", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlNormal3(const char* dialog, const char* ctrl, char* buffers, int, int stride,
                          const char* theme) {
    return CtrlPicture3("normal", dialog, ctrl, buffers, stride, theme);
}

int WINAPI GetCtrlHover3(const char* dialog, const char* ctrl, char* buffers, int, int stride,
                         const char* theme) {
    return CtrlPicture3("hover", dialog, ctrl, buffers, stride, theme);
}

int WINAPI GetCtrlClicked3(const char* dialog, const char* ctrl, char* buffers, int, int stride,
                           const char* theme) {
    return CtrlPicture3("clicked", dialog, ctrl, buffers, stride, theme);
}

int WINAPI GetCtrlIcon1(const char* dialog, const char* ctrl, char* buffer, int size, const char* theme) {
    return CtrlPicture1("clicked", dialog, ctrl, buffer, size, theme);
}

int WINAPI GetCtrlIcon3(const char* dialog, const char* ctrl, char* buffers, int, int stride,
                        const char* theme) {
    return CtrlPicture3("clicked", dialog, ctrl, buffers, stride, theme);
}

int WINAPI GetShortCutKeyType(int* type, int userId) {
    platform::CreateFolders(UserFolder(userId));
    std::lock_guard<std::mutex> hold(UserFileLock());
    CMarkup doc;
    if (!doc.Load(UfidPath(userId))) return 0;
    doc.ResetPos();
    if (doc.FindElem() && doc.FindChildElem("key")) MkGetInt(&doc, "shortcut_key_type", type);
    return 1;
}

int WINAPI SetShortCutKeyType(int type, int userId) {
    platform::CreateFolders(UserFolder(userId));
    const CString path = UfidPath(userId);
    std::lock_guard<std::mutex> hold(UserFileLock());
    CMarkup doc = LoadUfid(path);
    doc.ResetPos();
    if (!doc.FindElem()) return 0;
    if (!doc.FindChildElem("key")) doc.AddChildElem("key");
    if (!MkSetInt(&doc, "shortcut_key_type", type)) return 0;
    return SaveUfid(doc, path) ? 1 : 0;
}

namespace {

// The friend's own picture in the owner's folder, of any face type; when an older download
// left another type beside it, the file written last is the face (ties: the first type of the
// list). Empty when there is none.
CString NewestCustomFace(const CString& folder, int friendId) {
    CString newest;
    struct timespec newestTime{};
    for (const char* extension : veneer::kFaceExtensions) {
        CString path;
        path.Format("%s/%d.%s", folder.GetString(), friendId, extension);
        struct stat st{};
        if (::stat(platform::ToNativePath(path).c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
        const struct timespec& t = st.st_mtim;
        if (newest.IsEmpty() || t.tv_sec > newestTime.tv_sec ||
            (t.tv_sec == newestTime.tv_sec && t.tv_nsec > newestTime.tv_nsec)) {
            newest = path;
            newestTime = t;
        }
    }
    return newest;
}

}  // namespace

int WINAPI GetFriendLogo(int ownId, int friendId, char* buffer, int size) {
    // The program folder is looked up once (a readlink each time), not for every path part.
    const CString users = SkinsPath() + "user/";
    CString folder;
    folder.Format("%s%d", users.GetString(), ownId);
    CString path = users + "wolf.png";
    int result = 0;
    {
        std::lock_guard<std::mutex> hold(UserFileLock());
        // Made when missing, once per folder (the writes make it again themselves), rather than
        // a mkdir per path part for every row of a list.
        static std::set<std::string> made;
        if (!made.count(folder.GetString())) {
            const DWORD attributes = GetFileAttributesA(folder);
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY))
                platform::CreateFolders(folder);
            made.insert(folder.GetString());
        }
        const FaceTable& faces = Faces(folder + "/ufid.xml");
        if (auto entry = faces.fids.find(friendId); entry != faces.fids.end()) {
            const int fid = entry->second;
            CString chosen;
            if (fid != 0) chosen.Format("%ssysfaces/%d.png", users.GetString(), fid);
            else chosen = NewestCustomFace(folder, friendId);
            if (!chosen.IsEmpty() && PathFileExistsA(chosen)) {
                path = chosen;
                result = 1;
            }
        }
    }
    if (!PathFileExistsA(path) || !CopyIfFits(path, buffer, size)) return -1;
    return result;
}

int WINAPI GetFriendLogoInfo(int ownId, int friendId, int* fid, CString& lastTime) {
    std::lock_guard<std::mutex> hold(UserFileLock());
    CMarkup doc;
    if (!doc.Load(UfidPath(ownId)) || !FindFriend(doc, friendId)) return 0;
    if (fid) *fid = ChildInt(&doc, "fid", -1);
    lastTime = ChildText(&doc, "last_time");
    return 1;
}

int WINAPI UpdateFriendLogoInfo(int ownId, int friendId, int fid, const char* lastTime) {
    platform::CreateFolders(UserFolder(ownId));
    const CString path = UfidPath(ownId);
    std::lock_guard<std::mutex> hold(UserFileLock());
    CMarkup doc = LoadUfid(path);
    if (!FindFriend(doc, friendId)) {
        doc.ResetPos();
        if (!doc.FindElem()) return 0;
        doc.ResetChildPos();  // the new entry goes after the last child
        if (!doc.AddChildElem("user")) return 0;
        if (!MkSetInt(&doc, "uid", friendId)) return 0;
    }
    if (!MkSetInt(&doc, "fid", fid) || !MkSet(&doc, "last_time", lastTime ? lastTime : "")) return 0;
    return SaveUfid(doc, path) ? 1 : 0;
}

int WINAPI GetMaskStatusIcon(int status, char* buffer, int size, const char* theme) {
    CMarkup* doc = GetDoc(SkinsPath() + Arg(theme) + "/userstatus/us.xml");
    if (!doc || !doc->FindElem()) return 0;
    while (doc->FindChildElem("row")) {
        if (ChildInt(doc, "id", -1) == status) return CopyIfFits(ChildText(doc, "icon_ex"), buffer, size);
    }
    return 0;
}

namespace veneer {

void ClearSkinCache() { Cache().clear(); }

CString SkinPicturePath(const char* file, const char* theme) {
    return SkinsPath() + (theme ? CString(theme) : CurrentTheme()) + "/" + (file ? file : "");
}

void SetButtonImages(TCtrl& button, const char* stem, const char* theme) {
    const std::string base(stem ? stem : "");
    button.SetImage(SkinPicturePath((base + "_normal.png").c_str(), theme), TIMG_NORMAL, 0);
    button.SetImage(SkinPicturePath((base + "_hover.png").c_str(), theme), TIMG_HOVER, 0);
    button.SetImage(SkinPicturePath((base + "_clicked.png").c_str(), theme), TIMG_CLICKED, 0);
}

}  // namespace veneer
