// The folder of the chat's pictures and files: users/image under the program folder, with send
// (what the user sends) and recv (what arrives). The buddy list, the chat plug-in and the network
// library keep them there alike, so the history viewer finds a message's pictures again.
#pragma once

#include <string>

namespace wirelink {

// `program`: the program folder in code page 936, without a trailing separator.
inline std::string ImageFolder(const std::string& program) { return program + "/users/image"; }
inline std::string ImageSendFolder(const std::string& program) { return ImageFolder(program) + "/send"; }
inline std::string ImageRecvFolder(const std::string& program) { return ImageFolder(program) + "/recv"; }

}  // namespace wirelink
