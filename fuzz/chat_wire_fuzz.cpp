// The chat texts a peer sends, as the buddy list and the chat plug-in read them: command texts
// (type, transfer type, ids, the mask status), the message body document with its object and
// picture lists, a compressed payload with its stated length, the picture groups of the rich
// text, the leave-message envelope (and the object url set into it), the relay switch and the
// leave count. The first byte picks how the rest is read. Nothing read is longer than what
// came or than its field; the heap stays within the receiver's own limits.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "fuzz/input_bounds.h"
#include "interfaces/wirelink/transfer.h"
#include "palaver/wire_formats.h"
#include "palbook/mask_status.h"

namespace {

void Command(const std::string& text) {
    TPChat command(text.c_str());
    command.GetType();
    command.GetTransferType();
    command.GetReserved();
    command.GetReserved2();
    command.GetBufLen();
    command.GetOrgLen();
    command.GetCp();
    command.GetSilence();
    command.GetSocketHandle();
    for (int size : {1, 8, 260}) {
        std::vector<char> buffer(static_cast<size_t>(size), 'x');
        for (auto get : {&TPChat::GetMsgGuid, &TPChat::GetDate, &TPChat::GetIndex, &TPChat::GetFileName}) {
            const int n = (command.*get)(buffer.data(), size);
            if (n < 0 || n >= size || std::strlen(buffer.data()) != static_cast<size_t>(n)) __builtin_trap();
        }
    }
    int status = 0;
    palbook::ParseMaskStatus(text, &status);
}

void Body(const std::string& text) {
    palaver::BodyDoc doc;
    if (palaver::ParseBodyDocument(text, &doc)) {
        if (doc.rtf.size() > text.size() || doc.objs.size() + doc.imgs.size() > text.size()) __builtin_trap();
        for (const std::string& group : palaver::ExtractPictureGroups(doc.rtf))
            if (group.size() > doc.rtf.size()) __builtin_trap();
    }
    std::vector<palaver::ObjItem> objs;
    palaver::ParseObjListOf(text, &objs);
    if (palaver::UnescapeRtf(palaver::EscapeRtf(text)) != text) __builtin_trap();
    size_t total = 0;
    for (const std::string& group : palaver::ExtractPictureGroups(text)) {
        if (group.rfind("{\\pict", 0) != 0 || group.back() != '}') __builtin_trap();
        total += group.size();
    }
    if (total > text.size()) __builtin_trap();
}

void Envelope(const std::string& text) {
    palaver::LeaveEnvelope envelope;
    if (palaver::ParseLeaveEnvelope(text, &envelope)) {
        palaver::BodyDoc doc;
        palaver::ParseBodyDocument(envelope.bodyDoc, &doc);
        std::string stored = text;
        palaver::SetLeaveObjectUrl(&stored, doc.objs.empty() ? std::string("x") : doc.objs.front().objGuid,
                                   "http://127.0.0.1/leave/a.png");
    }
    std::string guid;
    int type = 0;
    palaver::ParseRelaySwitch(text, &guid, &type);
    palaver::ParseLeaveCount(text);
}

void Compressed(const uint8_t* data, size_t size) {
    if (size < 4) return;
    // The stated length as the receiver gets it beside the data, any 32-bit value.
    int32_t orgLen = 0;
    std::memcpy(&orgLen, data, 4);
    std::string text;
    if (palaver::UncompressText(data + 4, size - 4, orgLen, &text) &&
        (text.size() != static_cast<size_t>(orgLen) || orgLen > palaver::kMaxUncompressedLength))
        __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    // The receiver takes a stated length up to its 16 MB limit before it inflates.
    fuzzing::InputBounds bounds(2 * static_cast<size_t>(palaver::kMaxUncompressedLength) + 64 * size, 10.0);
    const std::string rest(reinterpret_cast<const char*>(data + 1), size - 1);
    switch (data[0] % 4) {
        case 0: Command(rest); break;
        case 1: Body(rest); break;
        case 2: Envelope(rest); break;
        default: Compressed(data + 1, size - 1); break;
    }
    return 0;
}
