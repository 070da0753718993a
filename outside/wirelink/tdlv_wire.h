// The direct-delivery messages peers exchange through the IM server: "key=value" lines with
// '\\', '\n' and '\r' escaped.
#pragma once

#include <map>
#include <string>

namespace wirelink::detail {

constexpr const char* kDirectChannel = "tdlv";
constexpr size_t kMaxDirectMessage = 8192;

std::string EncodeFields(const std::map<std::string, std::string>& fields);
// False for a message that is too long or not in the form.
bool DecodeFields(const std::string& payload, std::map<std::string, std::string>* fields);

}  // namespace wirelink::detail
