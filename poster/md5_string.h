// The MD5 digest of a text, as the site scripts and the answer lookup use it.
#pragma once

#include <string>
#include <string_view>

namespace poster {

// 32 upper-case hexadecimal digits of the digest (RFC 1321) of the text's bytes.
std::string MD5String(std::string_view text);

}  // namespace poster
