/*
 * Checks the host's AES-256-CBC and SHA-1 functions against known results, and the atomic file
 * writer while its failure is forced. Two helpers turn hex text into bytes and results back into
 * hex, so a mismatch prints readably. The forced failure stays on until it is switched off, so its
 * test clears it before writing again.
 */
#include "HostCrypto.h"
#include "HostFiles.h"
#include "Log.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>

namespace {

std::vector<uint8_t> fromHex(const std::string& hex)
{
    // Takes two digits at a time: "603d" gives 0x60, 0x3d. An odd last digit is dropped, and a
    // pair such as "zz" makes std::stoi throw.
    std::vector<uint8_t> out;
    for (std::size_t i = 0; i + 1 < hex.size(); i += 2) out.push_back(uint8_t(std::stoi(hex.substr(i, 2), nullptr, 16)));
    return out;
}

std::string toHex(std::span<const uint8_t> bytes)
{
    std::string out;
    // Two digits and the terminating null.
    char buf[3];
    for (uint8_t b : bytes) {
        std::snprintf(buf, sizeof buf, "%02x", b);
        out += buf;
    }
    return out;
}

// The published AES-256-CBC test vector (two blocks); the padding adds a third.
TEST(HostCrypto, AesMatchesThePublishedVectorAndPads)
{
    const auto key = fromHex("603deb1015ca71be2b73aef0857d77811f352c073b6108d72d9810a30914dff4");
    const auto iv = fromHex("000102030405060708090a0b0c0d0e0f");
    const auto plain = fromHex("6bc1bee22e409f96e93d7e117393172aae2d8a571e03ac9c9eb76fac45af8e51");
    std::vector<uint8_t> cipher;
    ASSERT_TRUE(host::aes256CBCEncrypt(std::span<const uint8_t, 32>(key.data(), 32),
                                       std::span<const uint8_t, 16>(iv.data(), 16), plain, cipher));
    ASSERT_EQ(cipher.size(), 48u);
    // Only the first two blocks are compared, as the vector has no padding; in CBC a later block
    // does not change earlier ones.
    EXPECT_EQ(toHex(std::span(cipher).first(32)),
              "f58c4c04d6e5f1ba779eabfb5f7bfbd69cfc4e967edb808d679f777bc6702c7d");
    std::vector<uint8_t> back;
    ASSERT_TRUE(host::aes256CBCDecrypt(std::span<const uint8_t, 32>(key.data(), 32),
                                       std::span<const uint8_t, 16>(iv.data(), 16), cipher, back));
    EXPECT_EQ(back, plain);
    // Two blocks without their padding block do not decrypt.
    cipher.resize(32);
    EXPECT_FALSE(host::aes256CBCDecrypt(std::span<const uint8_t, 32>(key.data(), 32),
                                        std::span<const uint8_t, 16>(iv.data(), 16), cipher, back));
    // The failed call must also clear the output, which still held the plaintext from the call
    // before.
    EXPECT_TRUE(back.empty());
}

TEST(HostCrypto, Sha1OfPartsIsSha1OfTheirJoin)
{
    const std::string a = "ab", b = "c";
    const auto joined = host::sha1({std::span(reinterpret_cast<const uint8_t*>("abc"), 3)});
    EXPECT_EQ(toHex(joined), "a9993e364706816aba3e25717850c26c9cd0d89d");
    EXPECT_EQ(host::sha1({std::span(reinterpret_cast<const uint8_t*>(a.data()), a.size()),
                          std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size())}),
              joined);
    // No parts at all hash as the empty message.
    EXPECT_EQ(toHex(host::sha1({})), "da39a3ee5e6b4b0d3255bfef95601890afd80709");
}

TEST(HostFilesHook, ForcedFailureKeepsTheOldFileAndLeavesNoTemporary)
{
    char tmpl[] = "/tmp/skarvel-hook-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    const std::string dir = tmpl, path = dir + "/prog";
    ASSERT_TRUE(host::writeFileAtomically(path, std::string("old")));
    host::setAtomicWritesFailForTesting(true);
    {
        LogCapture log;
        EXPECT_FALSE(host::writeFileAtomically(path, std::string("new")));
        EXPECT_TRUE(log.contains("Cannot write " + path));
    }
    host::setAtomicWritesFailForTesting(false);
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(host::readFile(path, bytes));
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), "old");
    int entries = 0;
    for (auto& e : std::filesystem::directory_iterator(dir)) (void)e, ++entries;
    // Only "prog" may remain; a temporary left behind would make this 2.
    EXPECT_EQ(entries, 1);
    // The same write succeeds with the switch off, so the switch alone caused the failure.
    EXPECT_TRUE(host::writeFileAtomically(path, std::string("new")));
    std::filesystem::remove_all(dir);
}

}  // namespace
