// Both mail clients' reading of the services' answers (letterbox's and rolodex's revisions of
// one client): the first byte picks the request kind the answer is read for, the second whether
// the download succeeded and the request's argument, the rest is the answer. The steps an
// answer leads to are not run (no request goes out). No answer under the download limit makes
// a client hold more than 64 MB or take more than 20 s.
#include <cstddef>
#include <cstdint>
#include <list>
#include <memory>
#include <string>

#include "fuzz/input_bounds.h"
#include "letterbox/mail_service.h"

namespace {

letterbox::TEmailService& Client(bool rolodex) {
    letterbox::MailImHooks hooks;
    hooks.selfId = [] { return 0; };
    hooks.groupName = [](int) { return std::string(); };
    // The group cache is rolodex's file in the program folder: a driver leaves files alone.
    letterbox::MailRevision revision = letterbox::MailRevision::Rolodex();
    revision.groupCache = false;
    static letterbox::TEmailService letterboxClient(letterbox::MailRevision::Letterbox(), hooks);
    static letterbox::TEmailService rolodexClient(revision, hooks);
    return rolodex ? rolodexClient : letterboxClient;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 2 || size > (4u << 20)) return 0;
    const int kind = (data[0] & 0x7f) % 36;  // the high bit picks the client
    const bool rolodex = data[0] & 0x80;
    const bool ok = !(data[1] & 1);
    const int arg = (data[1] >> 1) - 16;
    const std::string text(reinterpret_cast<const char*>(data + 2), size - 2);
    letterbox::TEmailService& client = Client(rolodex);
    fuzzing::InputBounds bounds(64u << 20, 20.0);
    client.ReadAnswer(kind, arg, ok, text);
    std::list<MAIL_MSG> mails;
    client.GetMsgList(mails);
    std::list<MAIL_CONTACT> contacts;
    client.GetAddrList(contacts);
    return 0;
}
