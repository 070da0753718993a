#include "poster/password_seal.h"

#include <fcntl.h>
#include <openssl/evp.h>
#include <openssl/rand.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <vector>

#include "platform/base/file_io.h"

namespace poster {

namespace {

constexpr const char* kPrefix = "enc1:";
constexpr size_t kKeySize = 32;
constexpr size_t kNonceSize = 12;
constexpr size_t kTagSize = 16;

struct CipherFree {
    void operator()(EVP_CIPHER_CTX* c) const { EVP_CIPHER_CTX_free(c); }
};

std::string Base64(const std::string& bytes) {
    std::string out(4 * ((bytes.size() + 2) / 3) + 1, '\0');
    const int n = EVP_EncodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(bytes.data()), static_cast<int>(bytes.size()));
    out.resize(n > 0 ? static_cast<size_t>(n) : 0);
    return out;
}

bool FromBase64(const std::string& text, std::string* bytes) {
    if (text.empty() || text.size() % 4 != 0) return false;
    std::string out(text.size() / 4 * 3, '\0');
    const int n = EVP_DecodeBlock(reinterpret_cast<unsigned char*>(out.data()),
                                  reinterpret_cast<const unsigned char*>(text.data()), static_cast<int>(text.size()));
    if (n < 0) return false;
    size_t size = static_cast<size_t>(n);
    if (text.size() >= 1 && text[text.size() - 1] == '=') --size;
    if (text.size() >= 2 && text[text.size() - 2] == '=') --size;
    out.resize(size);
    *bytes = std::move(out);
    return true;
}

}  // namespace

std::string TPasswordSeal::DefaultKeyFile() {
    std::string base;
    if (const char* xdg = std::getenv("XDG_CONFIG_HOME"); xdg && *xdg) {
        base = xdg;
    } else if (const char* home = std::getenv("HOME"); home && *home) {
        base = std::string(home) + "/.config";
    } else {
        return {};
    }
    return base + "/lumora/poster.key";
}

bool TPasswordSeal::IsSealed(const std::string& stored) { return stored.rfind(kPrefix, 0) == 0; }

bool TPasswordSeal::Key(std::string* key) {
    if (!key_.empty()) {
        *key = key_;
        return true;
    }
    if (keyFile_.empty()) return false;
    std::string bytes;
    if (platform::ReadWholeFile(keyFile_, bytes, 1024) && bytes.size() == kKeySize) {
        key_ = bytes;
        *key = key_;
        return true;
    }
    if (std::filesystem::exists(keyFile_)) return false;  // not ours to replace
    const std::filesystem::path folder = std::filesystem::path(keyFile_).parent_path();
    std::error_code ignored;
    std::filesystem::create_directories(folder, ignored);
    ::chmod(folder.c_str(), 0700);
    std::string fresh(kKeySize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(fresh.data()), static_cast<int>(kKeySize)) != 1) return false;
    const int fd = ::open(keyFile_.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd < 0) {
        // Another writer was first: take its key.
        if (platform::ReadWholeFile(keyFile_, bytes, 1024) && bytes.size() == kKeySize) {
            key_ = bytes;
            *key = key_;
            return true;
        }
        return false;
    }
    const bool written = ::write(fd, fresh.data(), fresh.size()) == static_cast<ssize_t>(fresh.size());
    ::close(fd);
    if (!written) return false;
    key_ = fresh;
    *key = key_;
    return true;
}

std::string TPasswordSeal::Seal(const std::string& password) {
    std::string key;
    if (password.empty() || !Key(&key)) return {};
    std::string nonce(kNonceSize, '\0');
    if (RAND_bytes(reinterpret_cast<unsigned char*>(nonce.data()), static_cast<int>(kNonceSize)) != 1) return {};
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    std::string sealed(password.size(), '\0');
    int n = 0, tail = 0;
    std::string tag(kTagSize, '\0');
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    if (!ctx || EVP_EncryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1 ||
        EVP_EncryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(sealed.data()), &n,
                          reinterpret_cast<const unsigned char*>(password.data()), static_cast<int>(password.size())) != 1 ||
        EVP_EncryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(sealed.data()) + n, &tail) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_GET_TAG, static_cast<int>(kTagSize), tag.data()) != 1) {
        return {};
    }
    return kPrefix + Base64(nonce + sealed + tag);
}

std::string TPasswordSeal::Open(const std::string& stored) {
    if (!IsSealed(stored)) return stored;
    std::string bytes, key;
    if (!FromBase64(stored.substr(5), &bytes) || bytes.size() < kNonceSize + kTagSize || !Key(&key)) return {};
    const std::string nonce = bytes.substr(0, kNonceSize);
    std::string tag = bytes.substr(bytes.size() - kTagSize);
    const std::string sealed = bytes.substr(kNonceSize, bytes.size() - kNonceSize - kTagSize);
    std::unique_ptr<EVP_CIPHER_CTX, CipherFree> ctx(EVP_CIPHER_CTX_new());
    std::string plain(sealed.size(), '\0');
    int n = 0, tail = 0;
    const auto* k = reinterpret_cast<const unsigned char*>(key.data());
    const auto* iv = reinterpret_cast<const unsigned char*>(nonce.data());
    if (!ctx || EVP_DecryptInit_ex(ctx.get(), EVP_aes_256_gcm(), nullptr, k, iv) != 1 ||
        EVP_DecryptUpdate(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()), &n,
                          reinterpret_cast<const unsigned char*>(sealed.data()), static_cast<int>(sealed.size())) != 1 ||
        EVP_CIPHER_CTX_ctrl(ctx.get(), EVP_CTRL_GCM_SET_TAG, static_cast<int>(kTagSize), tag.data()) != 1 ||
        EVP_DecryptFinal_ex(ctx.get(), reinterpret_cast<unsigned char*>(plain.data()) + n, &tail) != 1) {
        return {};
    }
    return plain;
}

}  // namespace poster
