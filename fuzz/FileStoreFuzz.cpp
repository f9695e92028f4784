// Feeds arbitrary bytes to the file store's readers of files the player (or a
// peer) can hand the game: the encrypted dictionary ("prog"), the encrypted
// track text (the "aaa" folder) and the plain property list ("stats.plist",
// and the four places of loadPlist). Each input goes in twice: as stored
// (decryption sees it, and nearly always refuses its padding) and encrypted
// with the file key, so the property-list parser and the UTF-8 check behind
// the decryption see the bytes themselves.
#include "EncryptedFileManager.h"
#include "HostFiles.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "ProductSettings.h"
#include "ReleasePool.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <sys/stat.h>
#include <vector>

namespace {

std::string gDocs;

void put(const std::string& name, const std::vector<uint8_t>& bytes)
{
    // Plain writes: the fuzzer needs no durability, only the bytes in place.
    FILE* f = std::fopen((gDocs + "/" + name).c_str(), "wb");
    if (!f) std::abort();
    if (!bytes.empty() && std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
}

// `expectedText`: what the track must read as when it reads at all (the
// second pass, where the stored file is the input encrypted).
void readAll(const std::vector<uint8_t>* expectedText)
{
    EncryptedFileManager::readEncryptedDictionaryFileName("prog", 0);
    EncryptedFileManager::loadPlistFromDocuments("stats.plist");
    EncryptedFileManager::loadPlist("configuration.plist");
    EncryptedFileManager::readDataFromFile("3_0");
    if (auto text = EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName("3_0")) {
        // Text comes back only whole and unchanged.
        if (expectedText && std::vector<uint8_t>(text->begin(), text->end()) != *expectedText) std::abort();
    }
    ReleasePool::drain();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    static bool ready = [] {
        setLogHook([](const std::string&) {});
        char tmpl[] = "/tmp/skarvel-fuzz-store-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        gDocs = tmpl;
        ::mkdir((gDocs + "/aaa").c_str(), 0755);
        ::mkdir((gDocs + "/bundle").c_str(), 0755);
        host::setDocumentsPath(gDocs);
        host::setBundlePath(gDocs + "/bundle");
        return true;
    }();
    (void)ready;

    const std::vector<uint8_t> bytes(data, data + size);
    for (const char* name : {"prog", "aaa/3_0.aaa", "stats.plist", "configuration.plist", "configuration.plist.aaa"})
        put(name, bytes);
    readAll(nullptr);

    const auto wrapped = AES256EncryptWithKey(bytes, product::kFileKey);
    if (!wrapped) std::abort();
    for (const char* name : {"prog", "aaa/3_0.aaa", "configuration.plist.aaa"}) put(name, *wrapped);
    readAll(&bytes);
    return 0;
}
