/*
 * Runs whole-buffer AES-256-CBC and SHA-1 through OpenSSL's EVP interface. Both cipher entry
 * points share one routine that differs only by a direction flag and reports failure by its
 * result, while the hash has no error result and gives a zero digest instead.
 */
#include "HostCrypto.h"

#include <openssl/evp.h>

#include <climits>
#include <memory>

namespace host {

namespace {

struct CipherContextFree {
    void operator()(EVP_CIPHER_CTX* ctx) const { EVP_CIPHER_CTX_free(ctx); }
};

bool crypt(bool encrypt, std::span<const uint8_t, kAES256KeySize> key, std::span<const uint8_t, kAESBlockSize> iv,
           std::span<const uint8_t> input, std::vector<uint8_t>& out)
{
    out.clear();
    // EVP takes and returns lengths as int, so the input plus a block of padding must also fit in
    // one.
    if (input.size() > std::size_t(INT_MAX) - kAESBlockSize) return false;
    if (!encrypt && (input.empty() || input.size() % kAESBlockSize != 0)) return false;
    std::unique_ptr<EVP_CIPHER_CTX, CipherContextFree> ctx(EVP_CIPHER_CTX_new());
    if (!ctx) return false;
    if (EVP_CipherInit_ex(ctx.get(), EVP_aes_256_cbc(), nullptr, key.data(), iv.data(), encrypt ? 1 : 0) != 1)
        return false;
    // Room for the input plus one block of padding.
    std::vector<uint8_t> buffer(input.size() + kAESBlockSize);
    int produced = 0, tail = 0;
    // EVP wants a non-null input pointer even for no bytes.
    static const uint8_t kNothing = 0;
    const uint8_t* in = input.empty() ? &kNothing : input.data();
    if (EVP_CipherUpdate(ctx.get(), buffer.data(), &produced, in, static_cast<int>(input.size())) != 1) return false;
    // The final call writes after what the update produced. Encrypting 20 bytes gives 16 and then
    // 16, 32 in all; decrypting those gives 16 and then 4, since the last block is held back until
    // its padding is checked.
    if (EVP_CipherFinal_ex(ctx.get(), buffer.data() + produced, &tail) != 1) return false;
    buffer.resize(static_cast<std::size_t>(produced + tail));
    // The output is filled only here, so each earlier return leaves it empty.
    out = std::move(buffer);
    return true;
}

}  // namespace

bool aes256CBCEncrypt(std::span<const uint8_t, kAES256KeySize> key, std::span<const uint8_t, kAESBlockSize> iv,
                      std::span<const uint8_t> input, std::vector<uint8_t>& out)
{
    return crypt(true, key, iv, input, out);
}

bool aes256CBCDecrypt(std::span<const uint8_t, kAES256KeySize> key, std::span<const uint8_t, kAESBlockSize> iv,
                      std::span<const uint8_t> input, std::vector<uint8_t>& out)
{
    return crypt(false, key, iv, input, out);
}

std::array<uint8_t, kSHA1Size> sha1(std::initializer_list<std::span<const uint8_t>> parts)
{
    std::array<uint8_t, kSHA1Size> digest{};
    EVP_MD_CTX* ctx = EVP_MD_CTX_new();
    bool ok = ctx && EVP_DigestInit_ex(ctx, EVP_sha1(), nullptr) == 1;
    for (const auto& part : parts)
        if (ok && !part.empty()) ok = EVP_DigestUpdate(ctx, part.data(), part.size()) == 1;
    unsigned length = 0;
    if (ok) ok = EVP_DigestFinal_ex(ctx, digest.data(), &length) == 1 && length == kSHA1Size;
    // Freeing a null context does nothing, so a failed allocation can come through here too.
    EVP_MD_CTX_free(ctx);
    // SHA-1 in memory cannot fail short of an allocation failure; a zero
    // digest then matches no packet.
    if (!ok) digest.fill(0);
    return digest;
}

}  // namespace host
