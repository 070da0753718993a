#include "poster/md5_string.h"

#include "corekit/md5.h"

namespace poster {

std::string MD5String(std::string_view text) {
    corekit::Md5 md5;
    md5.Update(text.data(), text.size());
    BYTE digest[corekit::Md5::kDigestSize];
    md5.Final(digest);
    static const char kDigits[] = "0123456789ABCDEF";
    std::string out;
    for (BYTE b : digest) {
        out += kDigits[b >> 4];
        out += kDigits[b & 15];
    }
    return out;
}

}  // namespace poster
