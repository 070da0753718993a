// A test module that links the mail-service core as letterbox and rolodex do: each loaded
// module reaches its own client through its own module pointer.
#include <memory>

#include "letterbox/mail_flat.h"

namespace {
std::unique_ptr<letterbox::TEmailService> g_owned;
}

extern "C" __attribute__((visibility("default"))) void* probe_create() {
    g_owned = std::make_unique<letterbox::TEmailService>(letterbox::MailRevision::Letterbox(), letterbox::MailImHooks());
    return g_owned.get();
}
extern "C" __attribute__((visibility("default"))) void probe_destroy() { g_owned.reset(); }
extern "C" __attribute__((visibility("default"))) void* probe_client() { return letterbox::MailSvcClient(); }
extern "C" __attribute__((visibility("default"))) int probe_msg_count() { return MailSvcRequestMsgCount(); }
