/*
 * Encrypts and decrypts whole byte buffers, both directions sharing one key derivation and one
 * starting block, so a buffer opens again under the same key string.
 */
#include "NSDataEncryptionAES.h"

#include "HostCrypto.h"

#include <algorithm>
#include <array>

namespace {

std::array<uint8_t, host::kAES256KeySize> keyBytes(const std::string& key)
{
    // The braces zero the array first: a 5-character key fills bytes 0 to 4 and leaves 27 zeros.
    std::array<uint8_t, host::kAES256KeySize> bytes{};
    std::copy_n(key.begin(), std::min(key.size(), bytes.size()), bytes.begin());
    return bytes;
}

constexpr std::array<uint8_t, host::kAESBlockSize> kZeroIV{};

}  // namespace

std::optional<std::vector<uint8_t>> AES256EncryptWithKey(const std::vector<uint8_t>& data, const std::string& key)
{
    std::vector<uint8_t> out;
    if (!host::aes256CBCEncrypt(keyBytes(key), kZeroIV, data, out)) return std::nullopt;
    return out;
}

std::optional<std::vector<uint8_t>> AES256DecryptWithKey(const std::vector<uint8_t>& data, const std::string& key)
{
    std::vector<uint8_t> out;
    if (!host::aes256CBCDecrypt(keyBytes(key), kZeroIV, data, out)) return std::nullopt;
    return out;
}
