#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// The encrypted container of the game's files: AES-256 in cipher-block
// chaining, a zero initialisation vector, PKCS#7 padding, no header, trailer
// or checksum. The key is the first 32 bytes of the key string (a shorter
// string is padded with zero bytes). n bytes encrypt to 16 x (floor(n / 16) + 1).
//
// Kept exactly so: stored files and the peer's custom track rely on it. It
// deters casual tampering; it is no secret, since every copy carries the key.

// nullopt when the cipher fails.
std::optional<std::vector<uint8_t>> AES256EncryptWithKey(const std::vector<uint8_t>& data, const std::string& key);
// nullopt for input that is empty, not whole blocks, or whose last block does
// not end in valid padding (a wrong key or a damaged file).
std::optional<std::vector<uint8_t>> AES256DecryptWithKey(const std::vector<uint8_t>& data, const std::string& key);
