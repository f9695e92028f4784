/*
 * Reads and writes the game's files by bare name in the documents folder, its "aaa" subfolder of
 * encrypted copies, and the bundle, which is only read. A read checks the name, loads the bytes,
 * decrypts them where needed and then takes them as UTF-8 text or a property list; an empty result
 * from one step passes through the next, so callers see a single failure value. Sizes in the
 * documents folder are capped by name, and the writers use matching caps so that a saved file can
 * be read back. No state is kept between calls, though some readers leave the reason for a failure
 * in errno.
 */
#include "EncryptedFileManager.h"

#include "GameConfiguration.h"
#include "HostCrypto.h"
#include "HostFiles.h"
#include "LeaderboardService.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "ProductSettings.h"
#include "RunLoop.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <sys/stat.h>

namespace {

const char* const kAAAFolder = "aaa";
// The suffix is not tied to the "aaa" folder: loadPlist and loadEncryptedFileWithFileName also
// look for suffixed files directly in the documents folder or the bundle.
const char* const kEncryptedSuffix = ".aaa";

// A name the store takes must stay inside its folder.
bool acceptName(const std::string& name)
{
    // A slash would let "../x" leave the folder, and an empty name or "." would mean the folder
    // itself. A std::string can also hold a NUL, at which c_str() ends, so "a\0b" would pass as
    // one name and open another, "a".
    const bool ok = !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
                    name.find('\0') == std::string::npos;
    if (!ok) {
        std::string shown;
        // A raw NUL would end the %s text early, so it is spelled out as two characters.
        for (char c : name) shown += (c == '\0') ? std::string("\\0") : std::string(1, c);
        CCLog("file store: refused the file name \"%s\" (not a single file name)", shown.c_str());
    }
    return ok;
}

std::string documentsFile(const std::string& name) { return host::joinPath(host::documentsPath(), name); }
std::string bundleFile(const std::string& name) { return host::joinPath(host::bundlePath(), name); }
std::string aaaFolder() { return host::joinPath(host::documentsPath(), kAAAFolder); }
// For example, "3_0" becomes aaa/3_0.aaa below the documents folder. Callers pass the name without
// the suffix.
std::string aaaFile(const std::string& name) { return host::joinPath(aaaFolder(), name + kEncryptedSuffix); }

// stat follows symbolic links, so a link to a regular file counts as one. Folders and pipes do
// not, and neither does a path that cannot be examined.
bool isRegularFile(const std::string& path)
{
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// Reads with no size cap, so it is used for bundle files only; files in the documents folder go
// through readDocumentBytes or readCapped. A missing file is not logged, because several callers
// try one place after another.
std::optional<std::vector<uint8_t>> readBytes(const std::string& path)
{
    if (!isRegularFile(path)) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (!host::readFile(path, bytes)) {
        CCLog("file store: cannot read %s", path.c_str());
        return std::nullopt;
    }
    return bytes;
}

// At most `cap` bytes of the file; a larger one reads as missing (errno EFBIG).
std::optional<std::vector<uint8_t>> readCapped(const std::string& path, std::uint64_t cap)
{
    std::vector<uint8_t> bytes;
    if (host::readFile(path, bytes, cap)) return bytes;
    // errno is kept at once, since logging may change it, and put back before returning so the
    // caller can tell a file that is too large from one that cannot be read.
    const int error = errno;
    if (error == EFBIG)
        CCLog("file store: %s is over %llu bytes; not read", path.c_str(), static_cast<unsigned long long>(cap));
    else
        CCLog("file store: cannot read %s: %s", path.c_str(), std::strerror(error));
    errno = error;
    return std::nullopt;
}

// A file of the documents folder (or its "aaa" folder), read whole only when
// it is within its kind's cap; a larger one is outside input the game never
// wrote, moved aside as damaged unread.
std::optional<std::vector<uint8_t>> readDocumentBytes(const std::string& folder, const std::string& fileName,
                                                      std::uint64_t cap)
{
    const std::string path = host::joinPath(folder, fileName);
    if (!isRegularFile(path)) return std::nullopt;
    std::vector<uint8_t> bytes;
    if (host::readFile(path, bytes, cap)) return bytes;
    // Only a file over its cap is moved aside. Another read error may pass, so that file stays
    // where it is for a later try.
    if (errno != EFBIG) {
        CCLog("file store: cannot read %s", path.c_str());
        return std::nullopt;
    }
    struct stat st;
    // The size is only for the log and must be taken before the move, after which this path no
    // longer names the file. It shows as 0 when stat fails.
    const unsigned long long size = ::stat(path.c_str(), &st) == 0 ? static_cast<unsigned long long>(st.st_size) : 0;
    if (const std::optional<std::string> aside = host::moveDamagedFileAside(folder, fileName))
        CCLog("file store: %s is %llu bytes, over the %llu-byte cap; kept as %s unread", fileName.c_str(), size,
              static_cast<unsigned long long>(cap), aside->c_str());
    else
        CCLog("file store: %s is %llu bytes, over the %llu-byte cap, and cannot be moved aside: %s", fileName.c_str(),
              size, static_cast<unsigned long long>(cap), std::strerror(errno));
    return std::nullopt;
}

std::optional<std::vector<uint8_t>> readDocument(const std::string& name)
{
    return readDocumentBytes(host::documentsPath(), name, EncryptedFileManager::maxDocumentBytes(name));
}

// The "aaa" folder's copy of a file: its plain cap and the cipher's padding.
std::uint64_t maxAAADocumentBytes(const std::string& name)
{
    // Encryption makes the data longer, so a text exactly at its plain cap would be refused here
    // without the extra bytes.
    return EncryptedFileManager::maxDocumentBytes(name) + EncryptedFileManager::kCipherPaddingBytes;
}

std::optional<std::vector<uint8_t>> readAAADocument(const std::string& name)
{
    return readDocumentBytes(aaaFolder(), name + kEncryptedSuffix, maxAAADocumentBytes(name));
}

// The "aaa" folder, made inside the documents folder (not its parents).
bool makeAAAFolder()
{
    const std::string folder = aaaFolder();
    if (host::isDirectory(folder)) return true;
    if (::mkdir(folder.c_str(), 0755) == 0) return true;
    const int error = errno;  // the look that follows may set another
    // mkdir also fails when something else made the folder after the first look, and that counts
    // as success. A plain file named "aaa" still fails here.
    if (host::isDirectory(folder)) return true;
    host::logOncePerCause("file store: cannot create the folder " + folder + ": " + std::strerror(error));
    return false;
}

// "T_L" (a track of location T) or "tmp_0" (the one received from the other player).
bool isTrackName(const std::string& name)
{
    if (name == "tmp_0") return true;
    const std::size_t bar = name.find('_');
    auto digits = [](const std::string& s) {
        // Nine digits at most keep each number within a 32-bit int, as 999999999 is below
        // 2147483647. "3_0" passes; "_0" fails on its empty part, and "3_0_1" fails because all
        // after the first bar, "0_1", is not digits.
        return !s.empty() && s.size() <= 9 && s.find_first_not_of("0123456789") == std::string::npos;
    };
    return bar != std::string::npos && digits(name.substr(0, bar)) && digits(name.substr(bar + 1));
}

// The leading byte gives the number of continuation bytes and the first bits of the code point,
// and each continuation byte adds six more. E2 82 AC has two: 0x02 becomes 0x82, then 0x20AC.
// Empty input is valid, and so is a NUL byte.
bool validUTF8(const std::vector<uint8_t>& bytes)
{
    std::size_t i = 0;
    const std::size_t n = bytes.size();
    while (i < n) {
        const uint8_t c = bytes[i];
        std::size_t extra;
        uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        } else if ((c & 0xE0) == 0xC0) {
            extra = 1, cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            extra = 2, cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            extra = 3, cp = c & 0x07;
        } else {
            return false;
        }
        // A sequence takes extra + 1 bytes, so one cut off by the end of the data is refused
        // before the loop below could read past it. i is below n here, so the subtraction cannot
        // wrap.
        if (n - i <= extra) return false;
        for (std::size_t k = 1; k <= extra; ++k) {
            if ((bytes[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (bytes[i + k] & 0x3F);
        }
        // Overlong forms, surrogates and values past U+10FFFF.
        static const uint32_t kSmallest[] = {0, 0x80, 0x800, 0x10000};
        // C0 80, for example, decodes to 0, which is below the 0x80 that a two-byte form must
        // reach, so it is refused as overlong.
        if (cp < kSmallest[extra] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += extra + 1;
    }
    return true;
}

// An absent input stays absent without a log line, because the step that failed has already
// reported it or the file simply is not there. `what` is used only in the log.
std::optional<std::string> textOf(const std::optional<std::vector<uint8_t>>& bytes, const std::string& what)
{
    if (!bytes) return std::nullopt;
    if (!validUTF8(*bytes)) {
        CCLog("file store: %s is not UTF-8 text", what.c_str());
        return std::nullopt;
    }
    return std::string(bytes->begin(), bytes->end());
}

std::optional<std::vector<uint8_t>> decrypt(const std::optional<std::vector<uint8_t>>& bytes, const std::string& what)
{
    if (!bytes) return std::nullopt;
    auto plain = AES256DecryptWithKey(*bytes, product::kFileKey);
    if (!plain) CCLog("file store: cannot decrypt %s", what.c_str());
    return plain;
}

// The encrypted bytes, within the cap the file is read back with.
bool writeEncrypted(const std::vector<uint8_t>& plain, const std::string& path, std::uint64_t cap)
{
    auto encrypted = AES256EncryptWithKey(plain, product::kFileKey);
    if (!encrypted) {
        CCLog("file store: cannot encrypt %s", path.c_str());
        return false;
    }
    return host::writeFileAtomically(path, *encrypted, cap);
}

PlistDictionary* dictionaryFrom(const std::optional<std::vector<uint8_t>>& bytes, const std::string& what)
{
    if (!bytes) return nullptr;
    return host::readPlistDictionary(*bytes, what);
}

}  // namespace

// ---- Plain files

std::optional<std::string> EncryptedFileManager::loadTextFileFromDocumentsDirectoryWithFileName(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    return textOf(readDocument(name), documentsFile(name));
}

std::optional<std::string> EncryptedFileManager::loadTextFileFromResourceBundleWithFileName(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    const std::string path = bundleFile(name);
    return textOf(readBytes(path), path);
}

std::optional<std::string> EncryptedFileManager::loadTextFile(const std::string& name)
{
    // The documents copy hides the bundle's as soon as it exists. If it is then over its cap,
    // unreadable or not UTF-8, the result is empty; this call does not fall back to the bundle.
    if (doesFileExistInDocuments(name)) return loadTextFileFromDocumentsDirectoryWithFileName(name);
    return loadTextFileFromResourceBundleWithFileName(name);
}

PlistDictionary* EncryptedFileManager::loadPlistFromDocuments(const std::string& name)
{
    if (!acceptName(name)) return nullptr;
    return dictionaryFrom(readDocument(name), documentsFile(name));
}

PlistDictionary* EncryptedFileManager::loadPlistFromResourceBundle(const std::string& name)
{
    if (!acceptName(name)) return nullptr;
    const std::string path = bundleFile(name);
    return dictionaryFrom(readBytes(path), path);
}

std::optional<std::vector<uint8_t>> EncryptedFileManager::readDataFromDocumentsDirectoryWithFile(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    return readDocument(name);
}

std::optional<std::vector<uint8_t>> EncryptedFileManager::readDataFromResourceBundleWithFile(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    return readBytes(bundleFile(name));
}

std::optional<std::vector<uint8_t>> EncryptedFileManager::readDataFromFile(const std::string& name)
{
    return readDataFromFile(name, kMaxDataFileBytes);
}

// Looks in the documents folder, then the bundle, then the "aaa" folder, and takes the first
// regular file found. Bytes from the "aaa" folder come back still encrypted, and the caller is not
// told which place they came from.
std::optional<std::vector<uint8_t>> EncryptedFileManager::readDataFromFile(const std::string& name,
                                                                           std::uint64_t maxBytes)
{
    if (!acceptName(name)) return std::nullopt;
    const std::string documents = documentsFile(name), bundle = bundleFile(name);
    const bool plain = isRegularFile(documents);
    // Here maxBytes is the only limit, and a larger file is left in place. A track goes on to
    // readDocument instead, which moves a file over the track cap aside.
    if (plain && !isTrackName(name)) return readCapped(documents, maxBytes);
    if (!plain && isRegularFile(bundle)) return readCapped(bundle, maxBytes);
    // The documents folder's track, else the "aaa" folder's file: each within a track's cap.
    const std::optional<std::vector<uint8_t>> bytes = plain ? readDocument(name) : readAAADocument(name);
    const std::string path = plain ? documents : aaaFile(name);
    // The bytes are within the cap for their name, but the caller may have asked for less. The
    // file is sound in that case, so it stays, and errno is set as readCapped sets it.
    if (bytes && bytes->size() > maxBytes) {
        CCLog("file store: %s is over %llu bytes; not read", path.c_str(), static_cast<unsigned long long>(maxBytes));
        errno = EFBIG;
        return std::nullopt;
    }
    return bytes;
}

std::optional<std::uint64_t> EncryptedFileManager::sizeOfDataFile(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    // The order must match readDataFromFile, so that the size belongs to the file it would read.
    // For a file in the "aaa" folder this is the encrypted size, padding included.
    for (const std::string& path : {documentsFile(name), bundleFile(name), aaaFile(name)}) {
        struct stat st;
        if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return static_cast<std::uint64_t>(st.st_size);
    }
    return std::nullopt;
}

bool EncryptedFileManager::writeData(const std::vector<uint8_t>& data, const std::string& name)
{
    // The default limit is the one readDocument applies, so what is saved this way will not be
    // moved aside as too large on the next read.
    return writeData(data, name, maxDocumentBytes(name));
}

// A maxBytes above maxDocumentBytes(name) can store a file that readDocument later moves aside.
// Such a file has to be read with readDataFromFile and an equally large limit, which works for
// names that are not track names.
bool EncryptedFileManager::writeData(const std::vector<uint8_t>& data, const std::string& name, std::uint64_t maxBytes)
{
    if (!acceptName(name)) return false;
    // No removal first: the rename replaces the old file in one step.
    return host::writeFileAtomically(documentsFile(name), data, maxBytes);
}

bool EncryptedFileManager::writeStringToDocumentsDirectoryWithFileName(const std::string& text, const std::string& name)
{
    return writeData(std::vector<uint8_t>(text.begin(), text.end()), name);
}

bool EncryptedFileManager::copyFileFromResourcesToDocuments(const std::string& name)
{
    if (!acceptName(name)) return false;
    auto bytes = readBytes(bundleFile(name));
    if (!bytes) {
        CCLog("file store: the bundle has no %s to copy", name.c_str());
        return false;
    }
    // This replaces any copy already in the documents folder. The documents cap applies to bundle
    // files too, so one that is too large is not copied.
    return host::writeFileAtomically(documentsFile(name), *bytes, maxDocumentBytes(name));
}

bool EncryptedFileManager::deleteFileFromDocumentsFolder(const std::string& name)
{
    // False covers a refused name and a missing file as well as a failed removal, so a caller
    // cannot take it to mean that the file is still there.
    if (!acceptName(name) || !isRegularFile(documentsFile(name))) return false;
    return host::removeFile(documentsFile(name));
}

bool EncryptedFileManager::doesFileExistInDocuments(const std::string& name)
{
    return acceptName(name) && isRegularFile(documentsFile(name));
}

bool EncryptedFileManager::doesFileExistInResourceBundle(const std::string& name)
{
    return acceptName(name) && isRegularFile(bundleFile(name));
}

std::optional<std::string> EncryptedFileManager::fullFilePathToDocumentsDirectoryFileWithBaseFileName(
    const std::string& name)
{
    if (!doesFileExistInDocuments(name)) return std::nullopt;
    return documentsFile(name);
}

// ---- Encrypted files

PlistDictionary* EncryptedFileManager::loadPlist(const std::string& name)
{
    if (!acceptName(name)) return nullptr;
    const std::string encrypted = name + kEncryptedSuffix;
    // The encrypted copy comes before the plain one in each place, and the documents folder before
    // the bundle. These encrypted copies lie in the documents folder itself, not in "aaa".
    const std::string tries[] = {documentsFile(encrypted), documentsFile(name), bundleFile(encrypted),
                                 bundleFile(name)};
    for (int i = 0; i < 4; ++i) {
        // Indexes 0 and 1 are documents files, read under a cap, and 2 and 3 are bundle files. The
        // suffixed name also goes to maxDocumentBytes, which is why that function lists
        // "configuration.plist.aaa" separately.
        auto bytes = i < 2 ? readDocument(i == 0 ? encrypted : name) : readBytes(tries[i]);
        if (!bytes) continue;
        // Even indexes are the encrypted copies. A failed decryption leaves bytes empty,
        // dictionaryFrom then gives null, and the loop moves on, so a damaged copy does not hide a
        // good one further down.
        if (i % 2 == 0) bytes = decrypt(bytes, tries[i]);
        if (PlistDictionary* dictionary = dictionaryFrom(bytes, tries[i])) return dictionary;
    }
    return nullptr;
}

PlistDictionary* EncryptedFileManager::readEncryptedDictionaryFileName(const std::string& name, int location)
{
    if (!acceptName(name)) return nullptr;
    // Location 0 means the documents folder and any other value the bundle. Unlike loadPlist, this
    // adds no suffix and tries no second place.
    const std::string path = location == 0 ? documentsFile(name) : bundleFile(name);
    return dictionaryFrom(decrypt(location == 0 ? readDocument(name) : readBytes(path), path), path);
}

bool EncryptedFileManager::writeDictionaryToEncryptedFile(PlistDictionary* dictionary, const std::string& name)
{
    if (!acceptName(name)) return false;
    // Serialising comes before any file is touched, so a dictionary that cannot be written leaves
    // the old file as it was.
    auto data = dictionaryToData(dictionary);
    if (!data) {
        CCLog("file store: cannot write %s: the dictionary cannot be serialised", name.c_str());
        return false;
    }
    // The cap covers the encrypted bytes with no allowance for padding, because
    // readEncryptedDictionaryFileName reads the file back through readDocument under this same
    // cap.
    return writeEncrypted(*data, documentsFile(name), maxDocumentBytes(name));
}

std::optional<std::string> EncryptedFileManager::loadEncryptedFileWithFileName(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    // The encrypted copy lies directly in the bundle with the suffix; the bundle has no "aaa"
    // folder in this scheme.
    const std::string path = bundleFile(name + kEncryptedSuffix);
    return textOf(decrypt(readBytes(path), path), path);
}

std::optional<std::string> EncryptedFileManager::loadEncryptedFileFromDocumentsWithFileName(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    const std::string path = aaaFile(name);
    return textOf(decrypt(readAAADocument(name), path), path);
}

std::optional<std::string> EncryptedFileManager::loadLevelConfigFile(const std::string& name)
{
    // The bundle's encrypted copy wins even over a file in the documents folder, the reverse of
    // loadPlist's order. A plain documents file takes effect only when that copy is missing or
    // fails to decrypt or decode.
    if (auto text = loadEncryptedFileWithFileName(name)) return text;
    return loadTextFile(name);
}

bool EncryptedFileManager::writeStringToEncryptedFile(const std::string& text, const std::string& name)
{
    if (!acceptName(name)) return false;
    // The text read back goes to its own reader (a track's to the level
    // script's), which takes no more than the plain copy's cap.
    if (std::uint64_t(text.size()) > maxDocumentBytes(name)) {
        CCLog("Not saving %s: its text of %zu bytes is over the %llu-byte cap it is read back with; the old file is "
              "kept",
              aaaFile(name).c_str(), text.size(), static_cast<unsigned long long>(maxDocumentBytes(name)));
        return false;
    }
    if (!makeAAAFolder()) return false;
    return writeEncrypted(std::vector<uint8_t>(text.begin(), text.end()), aaaFile(name), maxAAADocumentBytes(name));
}

std::optional<std::vector<uint8_t>> EncryptedFileManager::readRawDataFromAAAFolderWithFileName(const std::string& name)
{
    if (!acceptName(name)) return std::nullopt;
    // The bytes come back as stored, still encrypted. loadEncryptedFileFromDocumentsWithFileName
    // is the reader that gives the plain text.
    return readAAADocument(name);
}

bool EncryptedFileManager::writeRawData(const std::vector<uint8_t>& data, const std::string& name)
{
    if (!acceptName(name) || !makeAAAFolder()) return false;
    // Nothing is encrypted here: the data must already be encrypted with the file key, or the
    // decrypting readers will not recover it.
    return host::writeFileAtomically(aaaFile(name), data, maxAAADocumentBytes(name));
}

bool EncryptedFileManager::doesEncryptedFileExistInDocuments(const std::string& name)
{
    return acceptName(name) && isRegularFile(aaaFile(name));
}

bool EncryptedFileManager::deleteFileFromAAAFolder(const std::string& name)
{
    // The existence check also refuses bad names, so no path is built from one here.
    if (!doesEncryptedFileExistInDocuments(name)) return false;
    return host::removeFile(aaaFile(name));
}

bool EncryptedFileManager::generateEncryptedFileForFileName(const std::string& name)
{
    if (!acceptName(name)) return false;
    // The plain file is kept. readDataFromFile looks in the documents folder first, so it goes on
    // returning the plain bytes until that file is deleted.
    auto plain = readDocument(name);
    if (!plain) {
        CCLog("file store: no %s to encrypt", documentsFile(name).c_str());
        return false;
    }
    return makeAAAFolder() && writeEncrypted(*plain, aaaFile(name), maxAAADocumentBytes(name));
}

// ---- Serialisation and digest

std::optional<std::vector<uint8_t>> EncryptedFileManager::dictionaryToData(PlistDictionary* dictionary)
{
    std::vector<uint8_t> out;
    if (!dictionary || !host::writePlistXML(dictionary, out)) return std::nullopt;
    return out;
}

PlistDictionary* EncryptedFileManager::dataToDictionary(const std::vector<uint8_t>& data)
{
    return host::readPlistDictionary(data);
}

std::array<uint8_t, 20> EncryptedFileManager::generateSHA1UsingProductKeyForData(const std::vector<uint8_t>& data)
{
    // The string is hashed after the data. Both sides of a comparison need the same string in the
    // same order, or equal data gives different digests.
    const std::string_view salt = product::kPacketDigestString;
    return host::sha1({data, std::span(reinterpret_cast<const uint8_t*>(salt.data()), salt.size())});
}

// Readers and writers both take their limits from here. Lowering one means that a file saved
// earlier above the new limit is moved aside as damaged on its next read, so limits can be raised
// more easily than lowered.
std::uint64_t EncryptedFileManager::maxDocumentBytes(const std::string& name)
{
    if (name == "configuration.plist" || name == "configuration.plist.aaa") return kMaxConfigurationBytes;
    if (name == host::LeaderboardService::kFileName) return host::LeaderboardService::kMaxFileBytes;
    if (isTrackName(name)) return kMaxTrackBytes;
    return kMaxSmallFileBytes;
}

void EncryptedFileManager::removeAbandonedTemporaryFiles()
{
    // The two folders are cleaned separately, and names from the second get an "aaa/" prefix so
    // the log tells them apart.
    std::vector<std::string> removed = host::removeAbandonedTemporaryFiles(host::documentsPath());
    for (const std::string& name : host::removeAbandonedTemporaryFiles(aaaFolder()))
        removed.push_back(std::string(kAAAFolder) + "/" + name);
    if (removed.empty()) return;
    std::string names;
    for (const std::string& name : removed) names += (names.empty() ? "" : ", ") + name;
    CCLog("file store: removed %zu abandoned unfinished write%s: %s", removed.size(),
          removed.size() == 1 ? "" : "s", names.c_str());
}

std::optional<std::string> EncryptedFileManager::moveDamagedFileAside(const std::string& name, const std::string& why)
{
    if (!acceptName(name) || !isRegularFile(documentsFile(name))) return std::nullopt;
    // The description is built before the move, so nothing comes between a failed move and the
    // strerror(errno) that reports it.
    const std::string what = why.empty() ? std::string("damaged") : "damaged (" + why + ")";
    const std::optional<std::string> aside = host::moveDamagedFileAside(host::documentsPath(), name);
    if (!aside) {
        CCLog("file store: %s is %s and cannot be moved aside: %s", name.c_str(), what.c_str(), std::strerror(errno));
        return std::nullopt;
    }
    CCLog("file store: %s is %s; kept as %s", name.c_str(), what.c_str(), aside->c_str());
    return aside;
}
