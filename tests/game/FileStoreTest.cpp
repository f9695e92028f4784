#include "EncryptedFileManager.h"
#include "EndedProcess.h"
#include "GameTestSupport.h"
#include "Log.h"
#include "NSDataEncryptionAES.h"
#include "Plist.h"
#include "ProductSettings.h"
#include "RunLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <sys/stat.h>
#include <unistd.h>

namespace {

using EFM = EncryptedFileManager;
using gametest::bytesOf;
using gametest::namesIn;
using gametest::readAll;
using gametest::testData;
using gametest::writeAll;

std::vector<uint8_t> encrypted(const std::string& text)
{
    return AES256EncryptWithKey(bytesOf(text), product::kFileKey).value();
}

std::string plistText(const std::string& key, const std::string& value)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\"><dict><key>" + key +
           "</key><string>" + value + "</string></dict></plist>\n";
}

std::string hex(const uint8_t* p, std::size_t n)
{
    std::string out;
    char buf[3];
    for (std::size_t i = 0; i < n; ++i) {
        std::snprintf(buf, sizeof buf, "%02x", p[i]);
        out += buf;
    }
    return out;
}

class FileStore : public gametest::FilesFixture {};

// ---- The container

TEST(EncryptionAES, PaddedLengthsAndRoundTrip)
{
    struct Case { std::size_t plain, cipher; } cases[] = {{0, 16}, {15, 16}, {16, 32}, {17, 32}};
    for (const auto& c : cases) {
        std::vector<uint8_t> plain(c.plain);
        for (std::size_t i = 0; i < plain.size(); ++i) plain[i] = uint8_t(i * 7 + 1);
        auto cipher = AES256EncryptWithKey(plain, product::kFileKey);
        ASSERT_TRUE(cipher) << c.plain;
        EXPECT_EQ(cipher->size(), c.cipher) << c.plain;
        EXPECT_EQ(AES256DecryptWithKey(*cipher, product::kFileKey), plain) << c.plain;
    }
}

TEST(EncryptionAES, CutShortOddOrWrongKeyGivesNothing)
{
    const auto cipher = AES256EncryptWithKey(bytesOf("a track of some length, forty bytes long"), product::kFileKey).value();
    ASSERT_EQ(cipher.size(), 48u);
    std::vector<uint8_t> cut(cipher.begin(), cipher.end() - 3);
    std::vector<uint8_t> lastBlockGone(cipher.begin(), cipher.end() - 16);
    std::vector<uint8_t> flipped = cipher;
    flipped.back() ^= 0x5A;
    EXPECT_FALSE(AES256DecryptWithKey(cut, product::kFileKey));
    EXPECT_FALSE(AES256DecryptWithKey(lastBlockGone, product::kFileKey));  // padding now garbage
    EXPECT_FALSE(AES256DecryptWithKey(flipped, product::kFileKey));
    EXPECT_FALSE(AES256DecryptWithKey({}, product::kFileKey));
    EXPECT_FALSE(AES256DecryptWithKey(bytesOf("plain text, 17 b."), product::kFileKey));
    EXPECT_FALSE(AES256DecryptWithKey(cipher, "another key of the right shape, 41 chars."));
}

// Made by the openssl command in tests/data/store/README.md.
TEST(EncryptionAES, OpensslMadeFileDecrypts)
{
    auto plain = AES256DecryptWithKey(readAll(testData("store/track-openssl.aaa")), product::kFileKey);
    ASSERT_TRUE(plain);
    EXPECT_EQ(*plain, readAll(testData("store/track-plain.txt")));
}

// Ours, byte for byte the committed file that openssl decrypts (README.md);
// when openssl is installed the test runs the command itself too.
TEST(EncryptionAES, OursDecryptsWithOpenssl)
{
    const auto plain = readAll(testData("store/prog-plain.plist"));
    const auto ours = AES256EncryptWithKey(plain, product::kFileKey).value();
    EXPECT_EQ(ours, readAll(testData("store/prog-ours.aaa")));

    if (!host::fileExists("/usr/bin/openssl")) GTEST_SKIP() << "openssl is not installed";
    std::string key(product::kFileKey, 32);
    const std::string command = "/usr/bin/openssl enc -d -aes-256-cbc -K " +
                                hex(reinterpret_cast<const uint8_t*>(key.data()), key.size()) +
                                " -iv 00000000000000000000000000000000 -in " + testData("store/prog-ours.aaa");
    FILE* pipe = ::popen(command.c_str(), "r");
    ASSERT_NE(pipe, nullptr);
    std::vector<uint8_t> out;
    int c;
    while ((c = std::fgetc(pipe)) != EOF) out.push_back(uint8_t(c));
    EXPECT_EQ(::pclose(pipe), 0);
    EXPECT_EQ(out, plain);
}

TEST(FileStoreDigest, EmptyPayloadIsTheStringAlone)
{
    std::ifstream in(testData("store/empty-payload.sha1"));
    std::string expected;
    in >> expected;
    const auto digest = EFM::generateSHA1UsingProductKeyForData({});
    EXPECT_EQ(hex(digest.data(), digest.size()), expected);
    // A payload changes it.
    const auto other = EFM::generateSHA1UsingProductKeyForData({0});
    EXPECT_NE(hex(other.data(), other.size()), expected);
}

// ---- Places

TEST_F(FileStore, EachOperationReadsItsOwnPlace)
{
    writeAll(doc("name"), bytesOf("documents"));
    writeAll(res("name"), bytesOf("bundle"));
    writeAll(aaa("name"), encrypted("aaa folder"));
    writeAll(res("name.aaa"), encrypted("bundle encrypted"));

    EXPECT_EQ(EFM::loadTextFileFromDocumentsDirectoryWithFileName("name"), "documents");
    EXPECT_EQ(EFM::loadTextFileFromResourceBundleWithFileName("name"), "bundle");
    EXPECT_EQ(EFM::loadTextFile("name"), "documents");
    EXPECT_EQ(EFM::readDataFromDocumentsDirectoryWithFile("name"), bytesOf("documents"));
    EXPECT_EQ(EFM::readDataFromResourceBundleWithFile("name"), bytesOf("bundle"));
    EXPECT_EQ(EFM::loadEncryptedFileFromDocumentsWithFileName("name"), "aaa folder");
    EXPECT_EQ(EFM::loadEncryptedFileWithFileName("name"), "bundle encrypted");
    EXPECT_EQ(EFM::loadLevelConfigFile("name"), "bundle encrypted");
    EXPECT_EQ(EFM::readRawDataFromAAAFolderWithFileName("name"), encrypted("aaa folder"));
    EXPECT_TRUE(EFM::doesFileExistInDocuments("name"));
    EXPECT_TRUE(EFM::doesFileExistInResourceBundle("name"));
    EXPECT_TRUE(EFM::doesEncryptedFileExistInDocuments("name"));
    EXPECT_EQ(EFM::fullFilePathToDocumentsDirectoryFileWithBaseFileName("name"), doc("name"));

    // Falling back: the bundle's text, then (for level files) plain text.
    ASSERT_TRUE(EFM::deleteFileFromDocumentsFolder("name"));
    EXPECT_FALSE(EFM::deleteFileFromDocumentsFolder("name"));
    EXPECT_EQ(EFM::loadTextFile("name"), "bundle");
    EXPECT_FALSE(EFM::fullFilePathToDocumentsDirectoryFileWithBaseFileName("name"));
    std::filesystem::remove(res("name.aaa"));
    EXPECT_EQ(EFM::loadLevelConfigFile("name"), "bundle");
    ASSERT_TRUE(EFM::deleteFileFromAAAFolder("name"));
    EXPECT_FALSE(EFM::deleteFileFromAAAFolder("name"));
    EXPECT_FALSE(EFM::doesEncryptedFileExistInDocuments("name"));

    // Missing everywhere: nothing, and nothing logged.
    LogCapture log;
    EXPECT_FALSE(EFM::loadTextFile("nothing"));
    EXPECT_FALSE(EFM::readDataFromFile("nothing"));
    EXPECT_EQ(EFM::loadPlist("nothing"), nullptr);
    EXPECT_EQ(EFM::readEncryptedDictionaryFileName("nothing", 0), nullptr);
    EXPECT_FALSE(EFM::loadEncryptedFileFromDocumentsWithFileName("nothing"));
    EXPECT_TRUE(log.lines().empty());
}

TEST_F(FileStore, LoadPlistTakesTheFirstOfFourPlaces)
{
    const std::string name = "configuration.plist";
    struct Case {
        const char* what;
        bool docsEncrypted, docsPlain, bundleEncrypted, bundlePlain;
        const char* expected;  // nullptr: no dictionary
    } cases[] = {
        {"all four", true, true, true, true, "documents encrypted"},
        {"documents plain and both bundle copies", false, true, true, true, "documents plain"},
        {"both bundle copies", false, false, true, true, "bundle encrypted"},
        {"bundle plain only", false, false, false, true, "bundle plain"},
        {"none", false, false, false, false, nullptr},
    };
    for (const auto& c : cases) {
        for (const auto& p : {doc(name + ".aaa"), doc(name), res(name + ".aaa"), res(name)})
            std::filesystem::remove(p);
        if (c.docsEncrypted) writeAll(doc(name + ".aaa"), encrypted(plistText("from", "documents encrypted")));
        if (c.docsPlain) writeAll(doc(name), bytesOf(plistText("from", "documents plain")));
        if (c.bundleEncrypted) writeAll(res(name + ".aaa"), encrypted(plistText("from", "bundle encrypted")));
        if (c.bundlePlain) writeAll(res(name), bytesOf(plistText("from", "bundle plain")));
        PlistDictionary* loaded = EFM::loadPlist(name);
        if (!c.expected) {
            EXPECT_EQ(loaded, nullptr) << c.what;
            continue;
        }
        ASSERT_NE(loaded, nullptr) << c.what;
        EXPECT_EQ(loaded->stringForKey("from"), c.expected) << c.what;
        // The caller may change what it got.
        loaded->setBool(true, "changed");
        EXPECT_TRUE(loaded->boolForKey("changed"));
    }

    // An encrypted copy that does not decrypt is passed over.
    writeAll(doc(name + ".aaa"), bytesOf("not whole blocks"));
    writeAll(doc(name), bytesOf(plistText("from", "documents plain")));
    LogCapture log;
    ASSERT_NE(EFM::loadPlist(name), nullptr);
    EXPECT_EQ(EFM::loadPlist(name)->stringForKey("from"), "documents plain");
    EXPECT_TRUE(log.contains("cannot decrypt"));
}

TEST_F(FileStore, EncryptedDictionariesLiveUnderTheGivenName)
{
    PlistDictionary* progress = PlistDictionary::dictionary();
    progress->setInteger(1, "1_3");
    ASSERT_TRUE(EFM::writeDictionaryToEncryptedFile(progress, "prog"));
    // In the documents folder itself, without a suffix, encrypted.
    EXPECT_EQ(namesIn(docs), std::vector<std::string>{"prog"});
    const auto stored = readAll(doc("prog"));
    EXPECT_EQ(stored.size() % 16, 0u);
    EXPECT_EQ(AES256DecryptWithKey(stored, product::kFileKey), EFM::dictionaryToData(progress));

    // Location 0 reads the documents folder, not "aaa"; any other, the bundle.
    writeAll(aaa("prog"), encrypted(plistText("from", "aaa")));
    writeAll(res("prog"), encrypted(plistText("from", "bundle")));
    PlistDictionary* read = EFM::readEncryptedDictionaryFileName("prog", 0);
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->intForKey("1_3"), 1);
    EXPECT_FALSE(read->hasKey("from"));
    ASSERT_NE(EFM::readEncryptedDictionaryFileName("prog", 7), nullptr);
    EXPECT_EQ(EFM::readEncryptedDictionaryFileName("prog", 7)->stringForKey("from"), "bundle");
    std::filesystem::remove(doc("prog"));
    EXPECT_EQ(EFM::readEncryptedDictionaryFileName("prog", 0), nullptr);

    // A plain dictionary under the name does not decrypt: nothing, logged.
    writeAll(doc("prog"), bytesOf(plistText("from", "plain")));
    LogCapture log;
    EXPECT_EQ(EFM::readEncryptedDictionaryFileName("prog", 0), nullptr);
    EXPECT_TRUE(log.contains("cannot decrypt " + doc("prog")));
}

TEST_F(FileStore, TracksLiveEncryptedInTheAAAFolder)
{
    // The folder is made on the first encrypted write.
    EXPECT_FALSE(host::isDirectory(docs + "/aaa"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("first track", "3_4"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("second track, newer", "3_4"));
    EXPECT_EQ(namesIn(docs + "/aaa"), std::vector<std::string>{"3_4.aaa"});
    EXPECT_EQ(EFM::loadEncryptedFileFromDocumentsWithFileName("3_4"), "second track, newer");

    // An aaa-only track reads through readDataFromFile as stored, still encrypted.
    const auto stored = readAll(aaa("3_4"));
    EXPECT_EQ(EFM::readDataFromFile("3_4"), stored);
    EXPECT_EQ(stored, encrypted("second track, newer"));
    // A documents or bundle file of the name comes first.
    writeAll(res("3_4"), bytesOf("bundle"));
    EXPECT_EQ(EFM::readDataFromFile("3_4"), bytesOf("bundle"));
    writeAll(doc("3_4"), bytesOf("documents"));
    EXPECT_EQ(EFM::readDataFromFile("3_4"), bytesOf("documents"));

    // The peer's track goes in as received, and reads back decrypted.
    ASSERT_TRUE(EFM::writeRawData(stored, "tmp_0"));
    EXPECT_EQ(readAll(aaa("tmp_0")), stored);
    EXPECT_EQ(EFM::loadEncryptedFileFromDocumentsWithFileName("tmp_0"), "second track, newer");

    // Text is UTF-8 both ways; bytes that are not UTF-8 read as nothing, logged.
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("Rödkulle \xE2\x86\x92 finish", "3_5"));
    EXPECT_EQ(EFM::loadEncryptedFileFromDocumentsWithFileName("3_5"), "Rödkulle \xE2\x86\x92 finish");
    writeAll(aaa("3_6"), AES256EncryptWithKey({'a', 0xC3, 0x28, 'b'}, product::kFileKey).value());
    LogCapture log;
    EXPECT_FALSE(EFM::loadEncryptedFileFromDocumentsWithFileName("3_6"));
    EXPECT_TRUE(log.contains("is not UTF-8 text"));
}

TEST_F(FileStore, DecryptingReadersRefuseCutShortAndPlainFiles)
{
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("a custom track of a few blocks of text", "3_1"));
    auto bytes = readAll(aaa("3_1"));
    bytes.resize(bytes.size() - 3);
    writeAll(aaa("3_1"), bytes);
    writeAll(aaa("3_2"), bytesOf("plain text of 19 b."));
    writeAll(res("3_2.aaa"), bytesOf("plain text of 19 b."));
    LogCapture log;
    EXPECT_FALSE(EFM::loadEncryptedFileFromDocumentsWithFileName("3_1"));
    EXPECT_FALSE(EFM::loadEncryptedFileFromDocumentsWithFileName("3_2"));
    EXPECT_FALSE(EFM::loadEncryptedFileWithFileName("3_2"));
    // One line naming each file.
    EXPECT_TRUE(log.contains("cannot decrypt " + aaa("3_1")));
    EXPECT_TRUE(log.contains("cannot decrypt " + aaa("3_2")));
}

TEST_F(FileStore, WritesReplaceAndAFailedWriteKeepsTheOldFile)
{
    ASSERT_TRUE(EFM::writeData(bytesOf("old recording"), "ghost_0_1_2"));
    ASSERT_TRUE(EFM::writeData(bytesOf("new recording"), "ghost_0_1_2"));
    EXPECT_EQ(readAll(doc("ghost_0_1_2")), bytesOf("new recording"));
    ASSERT_TRUE(EFM::writeStringToDocumentsDirectoryWithFileName("text", "note"));
    ASSERT_TRUE(EFM::writeStringToEncryptedFile("track", "3_0"));
    PlistDictionary* progress = PlistDictionary::dictionary();
    ASSERT_TRUE(EFM::writeDictionaryToEncryptedFile(progress, "prog"));
    writeAll(res("options.plist"), bytesOf(plistText("a", "bundle")));
    ASSERT_TRUE(EFM::copyFileFromResourcesToDocuments("options.plist"));
    EXPECT_EQ(readAll(doc("options.plist")), readAll(res("options.plist")));

    const auto before = std::vector{readAll(doc("ghost_0_1_2")), readAll(doc("note")), readAll(aaa("3_0")),
                                    readAll(doc("prog")), readAll(doc("options.plist"))};
    writeAll(res("options.plist"), bytesOf("changed bundle"));
    host::setAtomicWritesFailForTesting(true);
    LogCapture log;
    EXPECT_FALSE(EFM::writeData(bytesOf("lost"), "ghost_0_1_2"));
    EXPECT_FALSE(EFM::writeStringToDocumentsDirectoryWithFileName("lost", "note"));
    EXPECT_FALSE(EFM::writeStringToEncryptedFile("lost", "3_0"));
    EXPECT_FALSE(EFM::writeRawData(bytesOf("lost"), "3_0"));
    progress->setInteger(1, "0_0");
    EXPECT_FALSE(EFM::writeDictionaryToEncryptedFile(progress, "prog"));
    EXPECT_FALSE(EFM::copyFileFromResourcesToDocuments("options.plist"));
    host::setAtomicWritesFailForTesting(false);
    EXPECT_TRUE(log.contains("Cannot write"));

    const auto after = std::vector{readAll(doc("ghost_0_1_2")), readAll(doc("note")), readAll(aaa("3_0")),
                                   readAll(doc("prog")), readAll(doc("options.plist"))};
    EXPECT_EQ(after, before);
    // No temporary files left.
    EXPECT_EQ(namesIn(docs), (std::vector<std::string>{"aaa", "ghost_0_1_2", "note", "options.plist", "prog"}));
    EXPECT_EQ(namesIn(docs + "/aaa"), std::vector<std::string>{"3_0.aaa"});

    // A copy whose bundle file is missing keeps the old file.
    std::filesystem::remove(res("options.plist"));
    EXPECT_FALSE(EFM::copyFileFromResourcesToDocuments("options.plist"));
    EXPECT_EQ(readAll(doc("options.plist")), before[4]);
}

TEST_F(FileStore, NamesMustBeOneFileName)
{
    writeAll(root_ + "/secret", bytesOf("outside"));
    writeAll(doc("aaa/x.aaa"), encrypted("x"));
    const std::string bad[] = {"", ".", "..", "../secret", "aaa/x", "/etc/passwd", std::string("prog\0x", 6)};
    for (const auto& name : bad) {
        LogCapture log;
        EXPECT_FALSE(EFM::readDataFromFile(name));
        EXPECT_FALSE(EFM::loadTextFile(name));
        EXPECT_FALSE(EFM::writeData(bytesOf("x"), name));
        EXPECT_FALSE(EFM::writeStringToEncryptedFile("x", name));
        EXPECT_FALSE(EFM::writeRawData(bytesOf("x"), name));
        EXPECT_EQ(EFM::loadPlist(name), nullptr);
        EXPECT_FALSE(EFM::deleteFileFromDocumentsFolder(name));
        EXPECT_FALSE(EFM::doesFileExistInDocuments(name));
        EXPECT_TRUE(log.contains("refused the file name")) << name;
    }
    EXPECT_EQ(readAll(root_ + "/secret"), bytesOf("outside"));
    // A name with a dot inside is a name like any other.
    EXPECT_TRUE(EFM::writeData(bytesOf("x"), "stats.plist"));
}

TEST_F(FileStore, GenerateEncryptedFileEncryptsTheDocumentsCopy)
{
    writeAll(doc("0_3"), readAll(testData("store/track-plain.txt")));
    ASSERT_TRUE(EFM::generateEncryptedFileForFileName("0_3"));
    EXPECT_EQ(readAll(aaa("0_3")), readAll(testData("store/track-openssl.aaa")));
    LogCapture log;
    EXPECT_FALSE(EFM::generateEncryptedFileForFileName("missing"));
    EXPECT_TRUE(log.contains("no " + doc("missing") + " to encrypt"));
}

TEST_F(FileStore, SerialisationRoundTripsAndRefusesJunk)
{
    PlistDictionary* dict = PlistDictionary::dictionary();
    dict->setString("Me", "name");
    dict->setReal(0.5, "level");
    auto data = EFM::dictionaryToData(dict);
    ASSERT_TRUE(data);
    EXPECT_EQ(std::string(data->begin(), data->begin() + 5), "<?xml");
    PlistDictionary* back = EFM::dataToDictionary(*data);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(back->stringForKey("name"), "Me");
    EXPECT_FALSE(EFM::dictionaryToData(nullptr));
    LogCapture log;
    EXPECT_EQ(EFM::dataToDictionary(bytesOf("<plist><array/></plist>")), nullptr);
    EXPECT_EQ(EFM::dataToDictionary({}), nullptr);
}

TEST_F(FileStore, DamagedFilesAreMovedAsideWithTheirBytes)
{
    const auto junk = bytesOf("\x01\x02 not what it should be");
    writeAll(doc("stats.plist"), junk);
    LogCapture log;
    auto aside = EFM::moveDamagedFileAside("stats.plist");
    ASSERT_TRUE(aside);
    EXPECT_EQ(aside->rfind("stats.plist.damaged-", 0), 0u) << *aside;
    EXPECT_EQ(aside->back(), 'Z');
    EXPECT_FALSE(host::fileExists(doc("stats.plist")));
    EXPECT_EQ(readAll(doc(*aside)), junk);
    EXPECT_TRUE(log.contains("stats.plist is damaged; kept as " + *aside));
    // A second one in the same second gets a name of its own.
    writeAll(doc("stats.plist"), bytesOf("again"));
    auto second = EFM::moveDamagedFileAside("stats.plist");
    ASSERT_TRUE(second);
    EXPECT_NE(*second, *aside);
    EXPECT_EQ(readAll(doc(*aside)), junk);
    EXPECT_FALSE(EFM::moveDamagedFileAside("missing"));
}

// A file of the documents folder larger than its kind's cap is moved aside
// unread, with one line, and reads as missing; one at the cap is read.
TEST_F(FileStore, FilesOverTheirCapAreMovedAsideUnread)
{
    namespace fs = std::filesystem;
    struct Case {
        const char* file;  // relative to the documents folder
        std::uint64_t cap;
        std::function<bool()> read;  // true when the reader gave something
    };
    const std::uint64_t small = EFM::kMaxSmallFileBytes, track = EFM::kMaxTrackBytes;
    const Case cases[] = {
        {"prog", small, [] { return EFM::readEncryptedDictionaryFileName("prog", 0) != nullptr; }},
        {"options.plist", small, [] { return EFM::loadPlistFromDocuments("options.plist") != nullptr; }},
        {"stats.plist", small, [] { return bool(EFM::readDataFromDocumentsDirectoryWithFile("stats.plist")); }},
        {"leaderboards.plist", 4u << 20, [] { return EFM::loadPlistFromDocuments("leaderboards.plist") != nullptr; }},
        {"configuration.plist", 4u << 20, [] { return EFM::loadPlist("configuration.plist") != nullptr; }},
        {"configuration.plist.aaa", 4u << 20, [] { return EFM::loadPlist("configuration.plist") != nullptr; }},
        {"3_0", track, [] { return bool(EFM::loadTextFileFromDocumentsDirectoryWithFileName("3_0")); }},
        {"aaa/3_1.aaa", track + 16, [] { return bool(EFM::loadEncryptedFileFromDocumentsWithFileName("3_1")); }},
        {"aaa/tmp_0.aaa", track + 16, [] { return bool(EFM::readDataFromFile("tmp_0")); }},
    };
    host::setCalendarClockForTesting([] { return 1'800'000'000.0; });  // 2027-01-15T08:00:00Z
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const fs::path path = docs + "/" + c.file;
        fs::create_directories(path.parent_path());
        {
            std::ofstream(path) << "x";
        }
        fs::resize_file(path, c.cap + 1);  // sparse: nothing is written
        LogCapture log;
        EXPECT_FALSE(c.read());
        EXPECT_FALSE(fs::exists(path));
        const std::string aside = path.filename().string() + ".damaged-20270115T080000Z";
        ASSERT_TRUE(fs::exists(path.parent_path() / aside));
        EXPECT_EQ(fs::file_size(path.parent_path() / aside), c.cap + 1);
        ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
        EXPECT_EQ(log.lines()[0], "file store: " + path.filename().string() + " is " + std::to_string(c.cap + 1) +
                                      " bytes, over the " + std::to_string(c.cap) + "-byte cap; kept as " + aside +
                                      " unread");
        fs::remove(path.parent_path() / aside);
    }
    host::setCalendarClockForTesting({});

    // At the cap the bytes are read (what they hold is the reader's business).
    writeAll(doc("stats.plist"), std::vector<uint8_t>(small, 'x'));
    auto bytes = EFM::readDataFromDocumentsDirectoryWithFile("stats.plist");
    ASSERT_TRUE(bytes);
    EXPECT_EQ(bytes->size(), small);
    // The bundle is the game's own: no cap there.
    writeAll(res("big"), std::vector<uint8_t>(small + 1, 'x'));
    EXPECT_TRUE(EFM::readDataFromResourceBundleWithFile("big"));
    EXPECT_TRUE(host::fileExists(res("big")));
    // Recordings are read whole here, up to the cap their reader gives
    // (the size it checked) and never past it.
    writeAll(doc("ghost_0_0_0"), std::vector<uint8_t>(small + 1, 0));
    EXPECT_TRUE(EFM::readDataFromFile("ghost_0_0_0"));
    EXPECT_TRUE(EFM::readDataFromFile("ghost_0_0_0", small + 1));
    EXPECT_FALSE(EFM::readDataFromFile("ghost_0_0_0", small));
    EXPECT_TRUE(host::fileExists(doc("ghost_0_0_0")));
}

// A property list of exactly `size` bytes (one padded string).
std::vector<uint8_t> plistOfSize(std::size_t size)
{
    const std::string head = plistText("pad", ""), tail = head.substr(head.find("</string>"));
    std::string text = head.substr(0, head.find("</string>"));
    text += std::string(size - text.size() - tail.size(), 'x') + tail;
    return bytesOf(text);
}

// A dictionary whose XML is exactly `size` bytes.
PlistDictionary* dictionaryOfXMLSize(std::size_t size)
{
    PlistDictionary* dict = PlistDictionary::dictionary();
    dict->setString("", "pad");
    const std::size_t empty = EFM::dictionaryToData(dict)->size();
    dict->setString(std::string(size - empty, 'x'), "pad");
    EXPECT_EQ(EFM::dictionaryToData(dict)->size(), size);
    return dict;
}

// Whatever a writer of the store produces, its reader takes back: a write
// whose bytes (encrypted, for an encrypted file) would be over the cap the
// file is read with is refused with one line and the old file stays, where
// the next launch moved the saved file aside and lost it; the largest write
// that fits reads back.
TEST_F(FileStore, AWriteItsReaderWouldRefuseIsNotMadeAndTheOldFileStays)
{
    struct Case {
        const char* file;  // below the documents folder
        std::function<bool(std::size_t)> write;  // of a payload of that many bytes
        std::size_t fits, over;                   // the largest payload that fits, and one more
        std::function<bool()> read;
    };
    const std::size_t small = EFM::kMaxSmallFileBytes, track = EFM::kMaxTrackBytes;
    const std::size_t padding = EFM::kCipherPaddingBytes;
    const Case cases[] = {
        {"options.plist", [](std::size_t n) { return EFM::writeData(plistOfSize(n), "options.plist"); }, small,
         small + 1, [] { return EFM::loadPlistFromDocuments("options.plist") != nullptr; }},
        {"stats.plist",
         [](std::size_t n) {
             const std::vector<uint8_t> text = plistOfSize(n);
             return EFM::writeStringToDocumentsDirectoryWithFileName(std::string(text.begin(), text.end()),
                                                                     "stats.plist");
         },
         small, small + 1, [] { return EFM::loadPlistFromDocuments("stats.plist") != nullptr; }},
        {"leaderboards.plist", [](std::size_t n) { return EFM::writeData(plistOfSize(n), "leaderboards.plist"); },
         4u << 20, (4u << 20) + 1, [] { return EFM::loadPlistFromDocuments("leaderboards.plist") != nullptr; }},
        // The bundle's options copied in.
        {"options.plist",
         [this](std::size_t n) {
             writeAll(res("options.plist"), plistOfSize(n));
             return EFM::copyFileFromResourcesToDocuments("options.plist");
         },
         small, small + 1, [] { return EFM::loadPlistFromDocuments("options.plist") != nullptr; }},
        // Encrypted: the cipher pads the XML to the next 16 bytes.
        {"prog", [](std::size_t n) { return EFM::writeDictionaryToEncryptedFile(dictionaryOfXMLSize(n), "prog"); },
         small - 1, small, [] { return EFM::readEncryptedDictionaryFileName("prog", 0) != nullptr; }},
        // A track's text is held to its script's cap, its encrypted copy to that and the padding.
        {"aaa/3_1.aaa", [](std::size_t n) { return EFM::writeStringToEncryptedFile(std::string(n, '\n'), "3_1"); },
         track, track + 1, [] { return EFM::loadEncryptedFileFromDocumentsWithFileName("3_1").has_value(); }},
        {"aaa/tmp_0.aaa", [](std::size_t n) { return EFM::writeRawData(std::vector<uint8_t>(n, 7), "tmp_0"); },
         track + padding, track + padding + 1, [] { return EFM::readRawDataFromAAAFolderWithFileName("tmp_0").has_value(); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        const std::string path = doc(c.file);
        ASSERT_TRUE(c.write(400));
        const std::vector<uint8_t> old = readAll(path);
        {
            LogCapture log;
            EXPECT_FALSE(c.write(c.over));
            EXPECT_EQ(readAll(path), old);
            ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
            EXPECT_EQ(log.lines()[0].rfind("Not saving " + path + ": ", 0), 0u) << log.lines()[0];
            EXPECT_NE(log.lines()[0].find("the old file is kept"), std::string::npos) << log.lines()[0];
        }
        ASSERT_TRUE(c.write(c.fits));
        EXPECT_GT(readAll(path).size(), old.size());
        LogCapture log;
        EXPECT_TRUE(c.read());
        EXPECT_TRUE(host::fileExists(path)) << "read back, not moved aside";
        ReleasePool::drain();
    }
}

// A write killed between its temporary file and the rename leaves
// "NAME.tmp-PID-RANDOM" (or, from earlier runs, "NAME.tmp-PID"): at launch
// those nothing has touched for an hour go, one line names them; younger
// ones (perhaps a save another game on the folder is making, whatever
// process number they carry) and files of other names stay.
TEST_F(FileStore, LaunchRemovesTheTemporaryFilesOfAbandonedWrites)
{
    pid_t child = -1;
    ASSERT_NO_FATAL_FAILURE(endedProcessID(child));
    const std::string dead = std::to_string(child), alive = std::to_string(::getpid());
    const std::vector<std::string> gone = {"prog.tmp-" + dead, "options.plist.tmp-" + alive,
                                           "stats.plist.tmp-1-0123456789abcdef"};
    const std::vector<std::string> young = {"stats.plist.tmp-" + dead, "prog.tmp-1-fedcba9876543210"};
    const std::vector<std::string> otherNames = {"notes.tmp-x" + dead, ".tmp-" + dead,
                                                 "leaderboards.plist.tmp-0" + dead, "prog"};
    const double old = host::kAbandonedTemporaryFileSeconds + 60;
    auto age = [](const std::string& path, double seconds) {
        struct timespec times[2];
        ::clock_gettime(CLOCK_REALTIME, &times[0]);
        times[1] = times[0];
        times[1].tv_sec -= static_cast<time_t>(seconds);
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), times, 0), 0) << path;
    };
    for (const auto& name : gone) writeAll(doc(name), bytesOf("half"));
    for (const auto& name : young) writeAll(doc(name), bytesOf("running"));
    for (const auto& name : otherNames) writeAll(doc(name), bytesOf("kept"));
    writeAll(docs + "/aaa/3_0.aaa.tmp-" + dead, bytesOf("half"));
    writeAll(aaa("3_0"), bytesOf("whole"));
    for (const auto& name : gone) age(doc(name), old);
    for (const auto& name : otherNames) age(doc(name), old);
    age(docs + "/aaa/3_0.aaa.tmp-" + dead, old);

    LogCapture log;
    EFM::removeAbandonedTemporaryFiles();
    std::vector<std::string> expected = young;
    expected.insert(expected.end(), otherNames.begin(), otherNames.end());
    expected.push_back("aaa");
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(namesIn(docs), expected);
    EXPECT_EQ(namesIn(docs + "/aaa"), std::vector<std::string>{"3_0.aaa"});
    ASSERT_EQ(log.lines().size(), 1u) << testing::PrintToString(log.lines());
    for (const auto& name : gone) EXPECT_NE(log.lines()[0].find(name), std::string::npos) << log.lines()[0];
    EXPECT_NE(log.lines()[0].find("aaa/3_0.aaa.tmp-" + dead), std::string::npos) << log.lines()[0];
    // Nothing left: nothing logged.
    log.clear();
    EFM::removeAbandonedTemporaryFiles();
    EXPECT_TRUE(log.lines().empty());
}

// A damaged file's name carries the calendar's date, not the run loop's
// (which is the manual clock here, as in every headless run).
TEST_F(FileStore, DamagedNamesCarryTheCalendarDate)
{
    writeAll(doc("prog"), bytesOf("junk"));
    host::setCalendarClockForTesting([] { return 1'798'761'600.5; });  // 2027-01-01T00:00:00.5Z
    LogCapture log;
    auto aside = EFM::moveDamagedFileAside("prog");
    host::setCalendarClockForTesting({});
    ASSERT_TRUE(aside);
    EXPECT_EQ(*aside, "prog.damaged-20270101T000000Z");
    // Without a fixed calendar it is the system's date.
    writeAll(doc("prog"), bytesOf("junk"));
    const double before = host::calendarSeconds();
    aside = EFM::moveDamagedFileAside("prog");
    ASSERT_TRUE(aside);
    const std::time_t now = std::time_t(before);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char year[8];
    std::strftime(year, sizeof year, "%Y", &utc);
    EXPECT_EQ(aside->substr(0, 17), std::string("prog.damaged-") + year);
}

// A documents folder that cannot be made is named once however often it is
// asked for, and so is a folder every write into fails for the same cause.
TEST_F(FileStore, AFolderThatCannotBeMadeIsLoggedOnce)
{
    writeAll(doc("file"), bytesOf("a file, not a folder"));
    const std::string unmakeable = doc("file") + "/documents";
    host::setDocumentsPath(unmakeable);
    LogCapture log;
    for (int i = 0; i < 5; ++i) {
        EXPECT_FALSE(EFM::loadPlistFromDocuments("options.plist"));
        EXPECT_FALSE(EFM::writeData(bytesOf("x"), "stats.plist"));
        EXPECT_FALSE(EFM::writeData(bytesOf("x"), "prog"));
        EXPECT_FALSE(EFM::writeStringToEncryptedFile("track", "3_0"));
    }
    const std::vector<std::string> lines = log.lines();
    auto count = [&](const std::string& text) {
        return std::count_if(lines.begin(), lines.end(),
                             [&](const std::string& line) { return line.find(text) != std::string::npos; });
    };
    EXPECT_EQ(count("Cannot create the documents folder " + unmakeable + ": "), 1);
    EXPECT_EQ(count("Cannot write into " + unmakeable + ": "), 1);
    EXPECT_EQ(count("cannot create the folder " + unmakeable + "/aaa: "), 1);
    EXPECT_EQ(lines.size(), 3u) << testing::PrintToString(lines);
}

// The reason logged for a folder that cannot be made is the one its making
// failed for, not what a look at the name afterwards says.
TEST_F(FileStore, AFolderThatCannotBeMadeIsLoggedWithItsOwnReason)
{
    struct Case {
        const char* name;
        std::string documents;
        int error;
    };
    writeAll(doc("file"), bytesOf("a file, not a folder"));
    const std::string linked = doc("linked");
    ASSERT_TRUE(host::createDirectories(linked));
    // A link to nowhere at the folder's name: making the folder finds the
    // name taken, though nothing is found through it.
    ASSERT_EQ(::symlink(doc("nowhere").c_str(), host::joinPath(linked, "aaa").c_str()), 0);
    const Case cases[] = {
        {"documents inside a file", doc("file") + "/inside", ENOTDIR},
        {"a link to nowhere at the folder's name", linked, EEXIST},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        host::setDocumentsPath(c.documents);
        LogCapture log;
        EXPECT_FALSE(EFM::writeStringToEncryptedFile("track", "3_0"));
        EXPECT_TRUE(log.contains("file store: cannot create the folder " + c.documents + "/aaa: " +
                                 std::strerror(c.error)))
            << testing::PrintToString(log.lines());
    }
}

}  // namespace
