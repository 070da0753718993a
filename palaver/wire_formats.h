// What two chat plug-ins exchange: the message body document with its object and picture
// lists, the escaping of its rich text, compression, picture groups, the leave-message
// envelope, the relay-switch command and the texts handed to the transfer list. Pure
// functions; every text is code page 936 bytes and is never converted.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

namespace palaver {

// Room of each list inside the body document; a list this long or longer is left out.
constexpr size_t kListBufferSize = 10240;
// A body item is cut to this many bytes, as the sender formats it.
constexpr size_t kItemLimit = 1024;
// Identifier and date fields as readers store them; longer texts read as empty.
constexpr size_t kIdFieldSize = 128;
constexpr size_t kPathFieldSize = 260;
// The largest uncompressed length a receiver accepts: far beyond any body or picture a sender
// produces, and small enough that a length from the wire cannot exhaust memory.
constexpr long long kMaxUncompressedLength = 16LL * 1024 * 1024;

// Transfer kinds of the direct-delivery calls.
enum { kKindBody = 0, kKindPicture = 1, kKindObject = 2, kKindFile = 3 };
// Transfer types of command texts that palaver writes or reads itself.
// kTransferNotKept answers a relay switch for an item the sender no longer has.
enum { kTransferLeaveMessage = 8, kTransferRelaySwitch = 23, kTransferNotKept = 24 };

// One object of a message: an emoticon (sysflag 1) or a picture file that travels separately.
struct ObjItem {
    std::string ctxGuid;
    std::string objGuid;
    int cp = -1;
    std::string name;  // writer: the sender's path; reader: the file name only
    std::string url;   // leave messages: where the object file was uploaded
    int sysflag = -1;
    int sysid = -1;
};

// One picture of a message; its RTF group travels as its own transfer.
struct ImgItem {
    std::string ctxGuid;
    std::string imgGuid;
    int cp = -1;
};

struct BodyDoc {
    std::string rtf;  // unescaped
    std::vector<ObjItem> objs;
    std::vector<ImgItem> imgs;
};

// A new message, object or picture id, and the date text of now.
std::string NewId();
std::string NowDate();

// "_" -> "_h", then "<" -> "_t"; the reverse in the opposite order.
std::string EscapeRtf(const std::string& text);
std::string UnescapeRtf(const std::string& text);

// "<obj>...</obj>" and "<rtfimg>...</rtfimg>". Empty when the list would not fit its
// buffer (the caller then leaves it out of the document).
std::string BuildObjListText(const std::vector<ObjItem>& objs);
std::string BuildImgListText(const std::vector<ImgItem>& imgs);

// The whole body document from already built lists and the unescaped rich text.
std::string BuildBodyDocument(const std::string& objList, const std::string& imgList,
                              const std::string& rtf);
// Reads a body document, children in any order. false when it is not a document with a root.
bool ParseBodyDocument(const std::string& doc, BodyDoc* out);
// Only the object list of a body document.
bool ParseObjListOf(const std::string& doc, std::vector<ObjItem>* out);

// zlib of the text without its NUL; false when compression fails or would not make it
// smaller than the text itself (the send then ends).
bool CompressText(const std::string& text, std::vector<unsigned char>* out);
// The text of a received payload. Refuses a negative length, one above
// limit, damaged data and data that expands to another length than stated.
bool UncompressText(const unsigned char* data, size_t length, long long orgLen, std::string* out,
                    long long limit = kMaxUncompressedLength);

// The picture groups of an RTF stream in order: each "{\pict" with everything up to its
// balancing "}", nested groups included. An unbalanced group at the end is not returned.
std::vector<std::string> ExtractPictureGroups(const std::string& rtf);

// The leave-message envelope around an inner body ("<lmr>" objects, rich text "</lmr>").
std::string BuildLeaveInnerBody(const std::string& objList, const std::string& rtf);
std::string BuildLeaveEnvelope(const std::string& msgGuid, const std::string& date,
                               const std::string& innerBody);
struct LeaveEnvelope {
    std::string msgGuid;
    std::string date;
    int transferType = -1;
    std::string bodyDoc;  // the inner lmr with a declaration, readable by ParseBodyDocument
};
bool ParseLeaveEnvelope(const std::string& text, LeaveEnvelope* out);
// Adds url and lmsg_flag 1 to the stored envelope's object item objGuid. false when missing.
bool SetLeaveObjectUrl(std::string* envelope, const std::string& objGuid, const std::string& url);

// The command that asks the sender to send file id again through the relay.
std::string BuildRelaySwitch(const std::string& msgGuid, int transferType = kTransferRelaySwitch);
// Its msg_guid and transfer type, children in any order.
bool ParseRelaySwitch(const std::string& text, std::string* msgGuid, int* transferType);

// Transfer list texts: "path;direction;id" and "id;value".
std::string TsfAddText(const std::string& path, int receiving, const std::string& id);
std::string TsfValueText(const std::string& id, int value);

// The count of stored leave messages in a reply "<lmr><count>N</count></lmr>": -1 when the
// reply is not an XML document or has no count.
int ParseLeaveCount(const std::string& reply);
// The form body of the notice that stores a leave message: "&from=..&to=..&date=..&url=..&md5="
// with date and url percent-encoded, so an address holding "&" or "=" adds no field.
std::string LeaveNoticeBody(int from, int to, const std::string& date, const std::string& url);

// The part of a sender's path after its last backslash or slash.
std::string FileNameOf(const std::string& path);

}  // namespace palaver
