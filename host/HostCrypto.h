#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// AES-256 in cipher-block chaining with PKCS#7 padding, and SHA-1: what the
// game's file store and its two-player packets need, over OpenSSL's EVP.
namespace host {

constexpr std::size_t kAES256KeySize = 32;
constexpr std::size_t kAESBlockSize = 16;
constexpr std::size_t kSHA1Size = 20;

// The whole input in one call. Encryption always pads (n bytes give
// 16 x (floor(n / 16) + 1)). Decryption fails for input that is empty or not
// a whole number of blocks, and for a last block without valid padding (a
// wrong key or a damaged file). False leaves `out` empty.
bool aes256CBCEncrypt(std::span<const uint8_t, kAES256KeySize> key, std::span<const uint8_t, kAESBlockSize> iv,
                      std::span<const uint8_t> input, std::vector<uint8_t>& out);
bool aes256CBCDecrypt(std::span<const uint8_t, kAES256KeySize> key, std::span<const uint8_t, kAESBlockSize> iv,
                      std::span<const uint8_t> input, std::vector<uint8_t>& out);

// SHA-1 of the parts one after another (as if joined).
std::array<uint8_t, kSHA1Size> sha1(std::initializer_list<std::span<const uint8_t>> parts);

}  // namespace host
