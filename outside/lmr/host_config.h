// Where the main program finds its IM server: syscfg.xml of the program folder,
// <lmr><imsrv><host>H:P</host></imsrv></lmr>, beside the configuration hosts (<cfgsrv>).
#pragma once

#include <string>

namespace lmr {

struct ImServer {
    std::string host;
    int port = 0;
};

// False when the file, the element or a usable "host:port" is missing.
bool ReadImServer(ImServer* out);
// "host:port" as written in the file; false when it does not parse.
bool ParseHostPort(const std::string& text, ImServer* out);

}  // namespace lmr
