/*
 * Builds and parses the text documents exchanged for messages: message bodies with object and
 * image lists, leave-message envelopes, relay switches, and a few short delimited or URL-style
 * strings. Builders concatenate escaped fields into XML; parsers walk the same nesting with a
 * CMarkup cursor. Rich text passes through two layers, the underscore pairs of EscapeRtf and then
 * XML escaping, and reading undoes them in reverse order. The parsing helpers share the cursor
 * passed to them, so each one depends on the level where the previous one left it. Compression and
 * picture-group extraction work on plain buffers and strings, apart from the XML.
 */
#include "palaver/wire_formats.h"

#include <cstdio>
#include <cstdlib>

#include "corekit/buffers.h"
#include "corekit/dates.h"
#include "corekit/identifiers.h"
#include "corekit/markup.h"
#include "corekit/text_helpers.h"
#include "corekit/xml_helpers.h"

namespace palaver {

namespace {

const char kBodyDecl[] = "<?xml version=\"1.0\" encoding=\"GBK-2312\"?>";
const char kUtf8Decl[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>";

// Resumes behind each replacement, so inserted text is not searched again. Without that step "_"
// to "_h" would find its own underscore forever. The search string must not be empty, since an
// empty one matches at every position.
void ReplaceAll(std::string* s, const std::string& from, const std::string& to) {
    size_t pos = 0;
    while ((pos = s->find(from, pos)) != std::string::npos) {
        s->replace(pos, from.size(), to);
        pos += to.size();
    }
}

// XML escaping of element text. The kit decodes entities on read, so a raw "&" of the rich
// text or of a path would come back changed (or break the document) if left as written.
std::string XmlText(const std::string& text) {
    CString escaped = corekit::CMarkup::EscapeText(text.c_str());
    return std::string(escaped.GetString(), escaped.GetLength());
}

std::string Str(const CString& s) { return std::string(s.GetString(), s.GetLength()); }

// Mirrors the sender's fixed item buffer: what does not fit is cut.
std::string CutItem(const std::string& item) {
    return item.size() >= kItemLimit ? item.substr(0, kItemLimit - 1) : item;
}

// The size must stay below kListBufferSize, wrapper tags included. A list that is too long is
// dropped whole, and the caller receives an empty string.
std::string FitList(const std::string& list) {
    if (list.size() >= kListBufferSize) {
        std::fputs("buffer length not enough\r\n", stdout);
        return std::string();
    }
    return list;
}

// The text of child name of the main position's element; empty when missing or when it does
// not fit a field of limit bytes.
std::string ChildText(corekit::CMarkup& m, const char* name, size_t limit) {
    // Starting again from the first child lets callers ask for fields in any order, whatever the
    // previous lookup left behind.
    m.ResetChildPos();
    if (!m.FindChildElem(name)) return std::string();
    std::string text = Str(m.GetChildData());
    if (text.size() >= limit) return std::string();
    return text;
}

// A missing child gives -1, while a child that is present but holds no number gives 0, because
// that is what atoi returns.
int ChildInt(corekit::CMarkup& m, const char* name) {
    m.ResetChildPos();
    if (!m.FindChildElem(name)) return -1;
    return std::atoi(m.GetChildData().GetString());
}

// With the main position on the root, steps into the named child list and reads its items.
template <typename Item, typename ReadFn>
void ReadItems(corekit::CMarkup& m, const char* listName, std::vector<Item>* out, ReadFn read) {
    // Rewinding makes the order of the lists in the document irrelevant. The closing OutOfElem
    // matters as much: it returns to the list's own level, so that the next call can find its
    // sibling list.
    m.ResetMainPos();
    if (!m.FindElem(listName)) return;
    m.IntoElem();
    while (m.FindElem("item")) {
        Item item;
        read(m, &item);
        out->push_back(std::move(item));
    }
    m.OutOfElem();
}

void ReadObj(corekit::CMarkup& m, ObjItem* o) {
    o->ctxGuid = ChildText(m, "ctx_guid", kIdFieldSize);
    o->objGuid = ChildText(m, "obj_guid", kIdFieldSize);
    o->cp = ChildInt(m, "cp");
    // Only the last path component is kept, so a name sent as "C:\docs\a.txt" is stored as
    // "a.txt". The size limit applies to the full text before it is shortened.
    o->name = FileNameOf(ChildText(m, "name", kPathFieldSize));
    o->url = ChildText(m, "url", kPathFieldSize);
    o->sysflag = ChildInt(m, "sysflag");
    o->sysid = ChildInt(m, "sysid");
}

void ReadImg(corekit::CMarkup& m, ImgItem* i) {
    i->ctxGuid = ChildText(m, "ctx_guid", kIdFieldSize);
    i->imgGuid = ChildText(m, "img_guid", kIdFieldSize);
    i->cp = ChildInt(m, "cp");
}

// Opens doc on its root element and steps inside it.
bool OpenRoot(corekit::CMarkup& m, const std::string& doc) {
    if (!m.SetDoc(doc.c_str())) return false;
    m.ResetPos();
    if (!m.FindElem()) return false;
    return m.IntoElem();
}

// Leaves the main position on the element it found, or wherever the failed search ended. Callers
// that go on to look for a sibling must therefore reset the main position first.
std::string ElemText(corekit::CMarkup& m, const char* name) {
    m.ResetMainPos();
    if (!m.FindElem(name)) return std::string();
    return Str(m.GetData());
}

}  // namespace

std::string NewId() {
    char id[kIdFieldSize] = {};
    TGenGUID(id, sizeof id);
    return id;
}

std::string NowDate() {
    char date[kIdFieldSize] = {};
    TGetDate(date, sizeof date);
    return date;
}

// The underscore has to be replaced first. "a_<" becomes "a_h<" and then "a_h_t". In the opposite
// order the "_t" made from "<" would turn into "_ht" and decode as "_t".
std::string EscapeRtf(const std::string& text) {
    std::string out = text;
    ReplaceAll(&out, "_", "_h");
    ReplaceAll(&out, "<", "_t");
    return out;
}

std::string UnescapeRtf(const std::string& text) {
    // One left-to-right pass: each "_" starts exactly one pair, so "_h" followed by "t" is an
    // underscore and a t, never a "<".
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        // An underscore that is last or is followed by some other character is not a pair and is
        // copied unchanged.
        if (text[i] == '_' && i + 1 < text.size() && (text[i + 1] == 't' || text[i + 1] == 'h')) {
            out += text[i + 1] == 't' ? '<' : '_';
            ++i;
        } else {
            out += text[i];
        }
    }
    return out;
}

// Each item is cut on its own before the total length is tested. The url field is not written
// here, although ReadObj reads it; SetLeaveObjectUrl puts it into an envelope later.
std::string BuildObjListText(const std::vector<ObjItem>& objs) {
    std::string list = "<obj>";
    for (const ObjItem& o : objs) {
        list += CutItem("<item><ctx_guid>" + XmlText(o.ctxGuid) + "</ctx_guid><obj_guid>" +
                        XmlText(o.objGuid) + "</obj_guid><cp>" + std::to_string(o.cp) +
                        "</cp><name>" + XmlText(o.name) + "</name><sysflag>" +
                        std::to_string(o.sysflag) + "</sysflag><sysid>" + std::to_string(o.sysid) +
                        "</sysid></item>");
    }
    list += "</obj>";
    return FitList(list);
}

std::string BuildImgListText(const std::vector<ImgItem>& imgs) {
    std::string list = "<rtfimg>";
    for (const ImgItem& i : imgs) {
        list += CutItem("<item><ctx_guid>" + XmlText(i.ctxGuid) + "</ctx_guid><img_guid>" +
                        XmlText(i.imgGuid) + "</img_guid><cp>" + std::to_string(i.cp) +
                        "</cp></item>");
    }
    list += "</rtfimg>";
    return FitList(list);
}

std::string BuildBodyDocument(const std::string& objList, const std::string& imgList,
                              const std::string& rtf) {
    return std::string(kBodyDecl) + "<lmr>" + objList + imgList + "<rtf>" + XmlText(EscapeRtf(rtf)) +
           "</rtf></lmr>";
}

// Fails only when the root cannot be opened. A missing rtf element or list leaves that member
// empty and still counts as success.
bool ParseBodyDocument(const std::string& doc, BodyDoc* out) {
    *out = BodyDoc();
    corekit::CMarkup m;
    if (!OpenRoot(m, doc)) return false;
    out->rtf = UnescapeRtf(ElemText(m, "rtf"));
    ReadItems(m, "rtfimg", &out->imgs, ReadImg);
    ReadItems(m, "obj", &out->objs, ReadObj);
    return true;
}

bool ParseObjListOf(const std::string& doc, std::vector<ObjItem>* out) {
    out->clear();
    corekit::CMarkup m;
    if (!OpenRoot(m, doc)) return false;
    ReadItems(m, "obj", out, ReadObj);
    return true;
}

bool CompressText(const std::string& text, std::vector<unsigned char>* out) {
    out->assign(text.size() + 1, 0);
    // The capacity offered to the compressor is the text size, without the spare byte of the
    // buffer. Afterwards outLen is used as the compressed length and the buffer is trimmed to it.
    // Empty input is refused before the call.
    ULONG outLen = static_cast<ULONG>(text.size());
    if (text.empty() ||
        TCompress(out->data(), &outLen, reinterpret_cast<const BYTE*>(text.data()),
                  static_cast<ULONG>(text.size())) != 0) {
        out->clear();
        return false;
    }
    out->resize(outLen);
    return true;
}

bool UncompressText(const unsigned char* data, size_t length, long long orgLen, std::string* out,
                    long long limit) {
    out->clear();
    // Checked before anything is allocated: the length comes from the peer.
    if (data == nullptr || length == 0 || orgLen < 0 || orgLen > limit ||
        orgLen > kMaxUncompressedLength) {
        return false;
    }
    // One byte more than announced is allocated, so the buffer is not empty even when orgLen is 0;
    // the final resize drops it.
    std::string text(static_cast<size_t>(orgLen) + 1, '\0');
    ULONG outLen = static_cast<ULONG>(orgLen);
    if (TUncompress(reinterpret_cast<BYTE*>(text.data()), &outLen, data, static_cast<ULONG>(length)) != 0 ||
        outLen != static_cast<ULONG>(orgLen)) {
        return false;
    }
    text.resize(outLen);
    *out = std::move(text);
    return true;
}

// Returns complete groups, braces included, by counting nesting depth. For "{\pict{a}b}" the depth
// runs 1, 2, 1, 0, and the last brace ends the group. The search resumes behind that brace, so a
// picture nested in another is not listed separately.
std::vector<std::string> ExtractPictureGroups(const std::string& rtf) {
    std::vector<std::string> groups;
    static const std::string kOpen = "{\\pict";
    size_t pos = 0;
    while ((pos = rtf.find(kOpen, pos)) != std::string::npos) {
        int depth = 0;
        size_t end = std::string::npos;
        for (size_t i = pos; i < rtf.size(); ++i) {
            char c = rtf[i];
            if (c == '\\') {
                ++i;  // "\{", "\}" and "\\" are text, not group marks
            } else if (c == '{') {
                ++depth;
            } else if (c == '}' && --depth == 0) {
                end = i;
                break;
            }
        }
        // An unclosed group ends the whole search; groups already found are still returned.
        if (end == std::string::npos) break;
        groups.push_back(rtf.substr(pos, end + 1 - pos));
        pos = end + 1;
    }
    return groups;
}

// Carries no XML declaration because it is embedded in the envelope. ParseLeaveEnvelope puts one
// in front when it takes this part out again.
std::string BuildLeaveInnerBody(const std::string& objList, const std::string& rtf) {
    return "<lmr>" + objList + "<rtf>" + XmlText(EscapeRtf(rtf)) + "</rtf></lmr>";
}

std::string BuildLeaveEnvelope(const std::string& msgGuid, const std::string& date,
                               const std::string& innerBody) {
    std::string head = std::string(kUtf8Decl) + "\r\n<lmr>\r\n<command>\r\n<msg_guid>" + XmlText(msgGuid) +
                       "</msg_guid>\r\n<date>" + XmlText(date) + "</date>\r\n<type>1</type>\r\n" +
                       "<param_msg>\r\n<transfer_type>" + std::to_string(kTransferLeaveMessage) +
                       "</transfer_type>\r\n";
    if (head.size() >= kListBufferSize) head.resize(kListBufferSize - 1);
    // The inner body is appended as it stands, so it must already be escaped markup. The length
    // limit above covers the head alone.
    return head + innerBody + "</param_msg></command></lmr>";
}

// On failure out may already hold the id and date, since they are read before param_msg and the
// inner lmr are looked for.
bool ParseLeaveEnvelope(const std::string& text, LeaveEnvelope* out) {
    *out = LeaveEnvelope();
    corekit::CMarkup m;
    if (!OpenRoot(m, text)) return false;
    if (!m.FindElem("command") || !m.IntoElem()) return false;
    out->msgGuid = ElemText(m, "msg_guid");
    out->date = ElemText(m, "date");
    // ElemText moved the main position to date, so the search for param_msg has to start over.
    m.ResetMainPos();
    if (!m.FindElem("param_msg") || !m.IntoElem()) return false;
    std::string type = ElemText(m, "transfer_type");
    out->transferType = type.empty() ? -1 : std::atoi(type.c_str());
    m.ResetMainPos();
    if (!m.FindElem("lmr")) return false;
    out->bodyDoc = std::string(kUtf8Decl) + Str(m.GetSubDoc());
    return true;
}

// Changes the first item whose obj_guid equals objGuid exactly. The caller's string is replaced
// only after both values are set, so every false return leaves it untouched.
bool SetLeaveObjectUrl(std::string* envelope, const std::string& objGuid, const std::string& url) {
    corekit::CMarkup m;
    if (!OpenRoot(m, *envelope)) return false;
    if (!m.FindElem("command") || !m.IntoElem()) return false;
    if (!m.FindElem("param_msg") || !m.IntoElem()) return false;
    if (!m.FindElem("lmr") || !m.IntoElem()) return false;
    // The helpers act on the child position's element: the main position stays on obj.
    if (!m.FindElem("obj")) return false;
    while (m.FindChildElem("item")) {
        char id[kIdFieldSize] = {};
        if (!MkGet(&m, "obj_guid", id, sizeof id) || objGuid != id) continue;
        if (!MkSet(&m, "url", url.c_str()) || !MkSetInt(&m, "lmsg_flag", 1)) return false;
        *envelope = Str(m.GetDoc());
        return true;
    }
    return false;
}

std::string BuildRelaySwitch(const std::string& msgGuid, int transferType) {
    return std::string(kUtf8Decl) + "\r\n<lmr>\r\n<command>\r\n<type>1</type>\r\n<msg_guid>" +
           XmlText(msgGuid) + "</msg_guid>\r\n<param_msg>\r\n<transfer_type>" +
           std::to_string(transferType) + "</transfer_type></param_msg>\r\n</command>\r\n</lmr>";
}

// Succeeds once param_msg is entered. An absent id is then an empty string and an absent type is
// -1, so callers have to check the values themselves.
bool ParseRelaySwitch(const std::string& text, std::string* msgGuid, int* transferType) {
    msgGuid->clear();
    *transferType = -1;
    corekit::CMarkup m;
    if (!OpenRoot(m, text)) return false;
    if (!m.FindElem("command") || !m.IntoElem()) return false;
    *msgGuid = ElemText(m, "msg_guid");
    m.ResetMainPos();
    if (!m.FindElem("param_msg") || !m.IntoElem()) return false;
    std::string type = ElemText(m, "transfer_type");
    if (!type.empty()) *transferType = std::atoi(type.c_str());
    return true;
}

// Path "a.txt", receiving 1 and id "X" give "a.txt;1;X".
std::string TsfAddText(const std::string& path, int receiving, const std::string& id) {
    return path + ";" + std::to_string(receiving) + ";" + id;
}

std::string TsfValueText(const std::string& id, int value) { return id + ";" + std::to_string(value); }

// Returns -1 when the reply cannot be parsed or has no count directly under its root, which keeps
// failure distinct from a count of 0.
int ParseLeaveCount(const std::string& reply) {
    corekit::CMarkup m;
    if (!OpenRoot(m, reply)) return -1;
    m.ResetMainPos();
    if (!m.FindElem("count")) return -1;
    return std::atoi(m.GetData().GetString());
}

std::string LeaveNoticeBody(int from, int to, const std::string& date, const std::string& url) {
    CString encodedDate, encodedUrl;
    // Date and url are encoded separately before joining, so that an "&" or "=" inside them is not
    // taken for a field separator. The result ends right after "md5=", with no value.
    TStr2Url(encodedDate, date.c_str());
    TStr2Url(encodedUrl, url.c_str());
    return "&from=" + std::to_string(from) + "&to=" + std::to_string(to) + "&date=" + Str(encodedDate) +
           "&url=" + Str(encodedUrl) + "&md5=";
}

// Accepts both slash styles, even mixed: "a/b\c.txt" gives "c.txt". A path ending in a separator
// gives an empty name.
std::string FileNameOf(const std::string& path) {
    size_t slash = path.find_last_of("\\/");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

}  // namespace palaver
