/*
 * Reads file lists from XML into maps, compares two of them by md5 text, and merges the difference
 * back into the local list on disk. The difference that DiffFileLists fills is the form
 * WriteLocalList takes.
 */
#include "programs/freshen/file_lists.h"

#include <cstdio>
#include <cstring>

#include "corekit/markup.h"
#include "corekit/xml_helpers.h"
#include "platform/base/file_io.h"
#include "platform/base/paths.h"

namespace upgrade {

bool ReadFileList(const std::string& nativePath, FileList& list) {
    corekit::CMarkup doc;
    if (!doc.Load(Cp936(nativePath).c_str(), kMaxFileListBytes)) return false;
    if (!doc.FindElem()) return true;
    // Counted in a pass of its own before anything is stored, so a refused list leaves the
    // caller's map untouched.
    size_t count = 0;
    while (doc.FindChildElem("file"))
        if (++count > kMaxFileListEntries) {
            std::printf("file list %s: more than %zu files, refused\n", nativePath.c_str(), kMaxFileListEntries);
            return false;
        }
    // The count left the position behind the last file; without this the second pass would find
    // none.
    doc.ResetChildPos();
    while (doc.FindChildElem("file")) {
        FileRecord r;
        char buffer[1024] = {};
        if (MkGet(&doc, "file_name", buffer, sizeof(buffer))) r.fileName = buffer;
        buffer[0] = 0;
        if (MkGet(&doc, "md5", buffer, 256)) r.md5 = buffer;
        buffer[0] = 0;
        if (MkGet(&doc, "desc", buffer, 256)) r.desc = buffer;
        list.emplace(r.fileName, r);
    }
    return true;
}

bool DiffFileLists(const FileList& local, const FileList& package, FileList& difference) {
    // Only the package is walked, so files known just to the local list are not reported. The md5
    // values are compared as text, so a difference in letter case counts as a change.
    for (const auto& [name, record] : package) {
        auto it = local.find(name);
        if (it == local.end() || it->second.md5 != record.md5) difference.emplace(name, record);
    }
    return !difference.empty();
}

bool WriteLocalList(const UpgradePaths& paths, const FileList& difference) {
    const std::string path = Cp936(paths.listlocal);
    // A missing list is first written out as the default one, so the load below has a document to
    // work on.
    if (!PathFileExistsA(path.c_str()) &&
        !platform::WriteFileReplacing(paths.listlocal, kDefaultLocalList, std::strlen(kDefaultLocalList))) {
        return false;
    }
    corekit::CMarkup doc;
    if (!doc.Load(path.c_str(), kMaxFileListBytes)) {
        std::printf("cmdrecoverxml ,mk.Load(%s) == FALSE\r\n", path.c_str());
        return false;
    }
    for (const auto& [name, record] : difference) {
        // Each name is looked for from the top again, because the previous record left the
        // position somewhere inside the list.
        doc.ResetPos();
        doc.FindElem();
        bool found = false;
        while (doc.FindChildElem("file")) {
            char buffer[1024] = {};
            if (MkGet(&doc, "file_name", buffer, sizeof(buffer)) && name == buffer) {
                MkSet(&doc, "md5", record.md5.c_str());
                found = true;
                break;
            }
        }
        if (!found) {
            // Through the kit rather than splicing text, so a name with '<' or '&' stays data.
            doc.ResetPos();
            doc.FindElem();
            doc.ResetChildPos();
            doc.AddChildElem("file");
            // Makes the new file element the parent, so that the name and md5 land inside it and
            // not beside it.
            doc.IntoElem();
            doc.AddChildElem("file_name", name.c_str());
            doc.AddChildElem("md5", record.md5.c_str());
            doc.OutOfElem();
        }
    }
    // Saved once after all records, so a failure before this leaves the entries on disk as they
    // were.
    if (!doc.Save(path.c_str())) {
        std::printf("cmdrecoverxml ,mk.Save(%s) == FALSE\r\n", path.c_str());
        return false;
    }
    return true;
}

}  // namespace upgrade
