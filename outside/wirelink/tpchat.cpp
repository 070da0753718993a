/*
 * Parses a command text once, in the constructor, into a flat list of tag and value pairs that the
 * getters then search by name. Children of the command element and of its param_msg share that
 * list, so a getter need not know where a field stood. A missing field reads as -1, an empty
 * string or INVALID_SOCKET, and so does everything in a text that failed to parse.
 */
#include <cstdlib>
#include <cstring>

#include "corekit/markup.h"
#include "interfaces/wirelink/transfer.h"
#include "outside/wirelink/text_copy.h"

namespace {

// Texts are cut to the buffer at a whole character, never past a size of 0 or less.
int CopyOut(const std::string& text, char* buffer, int size) {
    if (!buffer || size <= 0) return 0;
    wirelink::detail::CopyText(buffer, size, text);
    return static_cast<int>(std::strlen(buffer));
}

}  // namespace

TPChat::TPChat(const char* text) {
    if (!text || !*text) return;
    corekit::CMarkup doc;
    if (!doc.SetDoc(text)) return;
    doc.ResetPos();
    if (!doc.FindElem() || !doc.IntoElem()) return;
    // The root's name is not checked: palbook and palaver both write <lmr>, others may not.
    if (!doc.FindElem("command") || !doc.IntoElem()) return;
    m_ok = true;
    while (doc.FindElem()) {
        std::string tag = static_cast<const char*>(doc.GetTagName());
        if (tag == "param_msg") {
            if (doc.IntoElem()) {
                while (doc.FindElem())
                    m_fields.emplace_back(static_cast<const char*>(doc.GetTagName()),
                                          static_cast<const char*>(doc.GetData()));
                // Returns to param_msg itself, so that the outer loop goes on with the siblings
                // after it.
                doc.OutOfElem();
            }
            continue;
        }
        m_fields.emplace_back(tag, static_cast<const char*>(doc.GetData()));
    }
}

// The first match in document order wins when a tag occurs twice; a missing tag and an empty
// element both give an empty string.
std::string TPChat::Text(const char* name) const {
    for (const auto& [tag, value] : m_fields)
        if (tag == name) return value;
    return {};
}

int TPChat::Int(const char* name) const {
    std::string text = Text(name);
    if (text.empty()) return -1;
    char* end = nullptr;
    // Parsed wider than int so that the range check can see an overflow: 99999999999999 gives -1
    // instead of a truncated number.
    long long v = std::strtoll(text.c_str(), &end, 10);
    if (end == text.c_str() || v < INT32_MIN || v > INT32_MAX) return -1;
    return static_cast<int>(v);
}

int TPChat::GetType() { return Int("type"); }
int TPChat::GetTransferType() { return Int("transfer_type"); }
int TPChat::GetMsgGuid(char* buffer, int size) { return CopyOut(Text("msg_guid"), buffer, size); }
int TPChat::GetDate(char* buffer, int size) { return CopyOut(Text("date"), buffer, size); }
int TPChat::GetReserved() { return Int("reserved"); }
int TPChat::GetReserved2() { return Int("reserved2"); }
int TPChat::GetBufLen() { return Int("buf_len"); }
int TPChat::GetOrgLen() { return Int("org_len"); }
int TPChat::GetIndex(char* buffer, int size) { return CopyOut(Text("index"), buffer, size); }
int TPChat::GetCp() { return Int("cp"); }
int TPChat::GetSilence() { return Int("silence"); }
int TPChat::GetFileName(char* buffer, int size) { return CopyOut(Text("file_name"), buffer, size); }

SOCKET TPChat::GetSocketHandle() {
    int v = Int("socket");
    // A missing or unreadable number arrives here as -1, so each negative value becomes
    // INVALID_SOCKET.
    return v < 0 ? INVALID_SOCKET : static_cast<SOCKET>(v);
}
