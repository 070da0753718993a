// Stored passwords of the account file, sealed with a key kept outside the program folder.
#pragma once

#include <string>

namespace poster {

class TPasswordSeal {
public:
    // The key file of this system account: $XDG_CONFIG_HOME (or ~/.config) /lumora/poster.key.
    static std::string DefaultKeyFile();

    explicit TPasswordSeal(std::string keyFile) : keyFile_(std::move(keyFile)) {}

    // "enc1:" and the sealed bytes in base64; empty for an empty password or without a key.
    std::string Seal(const std::string& password);
    // A sealed text back to the password; a text without the prefix is an older plain one and
    // comes back as it is. Empty when the seal does not open (another key, altered bytes).
    std::string Open(const std::string& stored);
    static bool IsSealed(const std::string& stored);

private:
    // Reads the key, or makes one (folder 0700, file 0600) the first time.
    bool Key(std::string* key);

    std::string keyFile_;
    std::string key_;
};

}  // namespace poster
