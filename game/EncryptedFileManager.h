#pragma once

#include "LevelManagement/LevelScriptReader.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

class PlistDictionary;

// The game's one gateway to files: plain and encrypted files in the player's
// documents folder, its "aaa" subfolder and the bundle, property lists to and
// from bytes, and the digest that authenticates two-player packets. Class
// operations only.
//
// Places: the documents folder (host::documentsPath()); its subfolder "aaa",
// made on the first encrypted write into it; the bundle (host::bundlePath(),
// read only). An encrypted file's name is the plain name with ".aaa"
// appended; encrypted texts (custom tracks, the received peer track) live in
// "aaa"; encrypted dictionaries live in the documents folder under exactly the
// name given ("prog" has no suffix).
//
// Every name must be a single path component (not empty, no "/" or NUL, not
// "." or ".."); any other is refused with a log line and reads as missing.
// Missing files read as nullopt/nullptr/false without a log line. Text is
// UTF-8; text that is not reads as nullopt with a log line. Property lists are
// written as XML; everything read is a fresh tree of mutable containers.
//
// Writes go through a temporary file renamed over the old one, so a failed or
// interrupted write leaves the old file whole. A write also keeps within what
// the file's reader takes back: bytes (encrypted, for an encrypted file) over
// the cap the store reads that file with are refused with one line, and the
// old file stays, so that a save never turns into a file the next launch
// moves aside.
class EncryptedFileManager {
public:
    EncryptedFileManager() = delete;

    // Plain files.
    static std::optional<std::string> loadTextFileFromDocumentsDirectoryWithFileName(const std::string& name);
    static std::optional<std::string> loadTextFileFromResourceBundleWithFileName(const std::string& name);
    // The documents folder's file, else the bundle's.
    static std::optional<std::string> loadTextFile(const std::string& name);
    // Autoreleased; nullptr when missing or not a dictionary.
    static PlistDictionary* loadPlistFromDocuments(const std::string& name);
    static PlistDictionary* loadPlistFromResourceBundle(const std::string& name);
    static std::optional<std::vector<uint8_t>> readDataFromDocumentsDirectoryWithFile(const std::string& name);
    static std::optional<std::vector<uint8_t>> readDataFromResourceBundleWithFile(const std::string& name);
    // The documents folder's file, else the bundle's, else the "aaa" folder's
    // encrypted file of that name as stored (still encrypted); at most
    // kMaxDataFileBytes, or `maxBytes`: a larger file (one that grew since
    // its size was checked too) reads as missing, errno EFBIG.
    static std::optional<std::vector<uint8_t>> readDataFromFile(const std::string& name);
    static std::optional<std::vector<uint8_t>> readDataFromFile(const std::string& name, std::uint64_t maxBytes);
    // The size of the file readDataFromFile would read, without reading it.
    static std::optional<std::uint64_t> sizeOfDataFile(const std::string& name);
    // Within maxDocumentBytes(name), or `maxBytes`: the cap the file's
    // reader gives readDataFromFile (a recording's).
    static bool writeData(const std::vector<uint8_t>& data, const std::string& name);
    static bool writeData(const std::vector<uint8_t>& data, const std::string& name, std::uint64_t maxBytes);
    static bool writeStringToDocumentsDirectoryWithFileName(const std::string& text, const std::string& name);
    // The bundle's file copied over the documents folder's; false (the old
    // file kept) when the bundle has no such file or the write fails.
    static bool copyFileFromResourcesToDocuments(const std::string& name);
    // False when the file does not exist, else whether it was removed.
    static bool deleteFileFromDocumentsFolder(const std::string& name);
    static bool doesFileExistInDocuments(const std::string& name);
    static bool doesFileExistInResourceBundle(const std::string& name);
    // The documents path of the file when it exists.
    static std::optional<std::string> fullFilePathToDocumentsDirectoryFileWithBaseFileName(const std::string& name);

    // Encrypted files.
    // The first dictionary of: the documents folder's "<name>.aaa" decrypted,
    // its plain "<name>", the bundle's "<name>.aaa" decrypted, its plain
    // "<name>". Autoreleased; nullptr when none yields one.
    static PlistDictionary* loadPlist(const std::string& name);
    // The encrypted dictionary stored under exactly `name` in the documents
    // folder (location 0) or the bundle (any other location).
    static PlistDictionary* readEncryptedDictionaryFileName(const std::string& name, int location);
    // XML, encrypted, written to the documents folder under `name`.
    static bool writeDictionaryToEncryptedFile(PlistDictionary* dictionary, const std::string& name);
    // The bundle's "<name>.aaa" decrypted, as text.
    static std::optional<std::string> loadEncryptedFileWithFileName(const std::string& name);
    // The "aaa" folder's "<name>.aaa" decrypted, as text.
    static std::optional<std::string> loadEncryptedFileFromDocumentsWithFileName(const std::string& name);
    // The bundle's encrypted file, else loadTextFile().
    static std::optional<std::string> loadLevelConfigFile(const std::string& name);
    // The text's UTF-8 bytes encrypted as the "aaa" folder's "<name>.aaa";
    // the text at most maxDocumentBytes(name) (a track's: its script's cap).
    static bool writeStringToEncryptedFile(const std::string& text, const std::string& name);
    static std::optional<std::vector<uint8_t>> readRawDataFromAAAFolderWithFileName(const std::string& name);
    // The bytes unchanged as the "aaa" folder's "<name>.aaa".
    static bool writeRawData(const std::vector<uint8_t>& data, const std::string& name);
    static bool doesEncryptedFileExistInDocuments(const std::string& name);
    static bool deleteFileFromAAAFolder(const std::string& name);
    // The build-time tool's operation: the documents folder's plain file
    // encrypted as the "aaa" folder's "<name>.aaa".
    static bool generateEncryptedFileForFileName(const std::string& name);

    // Serialisation and digest.
    static std::optional<std::vector<uint8_t>> dictionaryToData(PlistDictionary* dictionary);
    // Autoreleased; nullptr when the bytes are not a property-list dictionary.
    static PlistDictionary* dataToDictionary(const std::vector<uint8_t>& data);
    // SHA-1 of the payload followed by the packet digest string.
    static std::array<uint8_t, 20> generateSHA1UsingProductKeyForData(const std::vector<uint8_t>& data);

    // Size caps of the files read whole from the documents folder: every
    // read through the store checks the size first, and a file over its cap
    // is moved aside as damaged (one line) and reads as missing; every write
    // through the store is refused over the same cap. Tracks hold a level
    // script at its cap (an "aaa" folder's copy, as every file there, 16
    // bytes more than its plain cap for the cipher's padding); the
    // configuration and leaderboards have caps of their own; progress,
    // options, statistics and anything else 1 MiB.
    // Recordings are read through readDataFromFile, with the size their
    // reader checked as the cap; anything else read through it, at most
    // kMaxDataFileBytes (a recording at its record cap is under 13 MB).
    static constexpr std::uint64_t kMaxTrackBytes = LevelScriptLimits::kMaxScriptBytes;
    static constexpr std::uint64_t kMaxSmallFileBytes = std::uint64_t(1) << 20;
    static constexpr std::uint64_t kMaxDataFileBytes = std::uint64_t(16) << 20;
    static std::uint64_t maxDocumentBytes(const std::string& name);
    static constexpr std::uint64_t kCipherPaddingBytes = 16;

    // At launch: the temporary files of writes that never reached their
    // rename, in the documents and "aaa" folders, removed once nothing has
    // touched them for an hour (host::removeAbandonedTemporaryFiles; one
    // line names them).
    static void removeAbandonedTemporaryFiles();

    // A documents-folder file that exists but cannot be read as what it
    // should be is renamed "<name>.damaged-<UTC time>" with its bytes
    // unchanged, and logged, so the caller can start afresh without losing
    // it; `why`, when given, says in that line what is wrong with it. Returns
    // the new name, nullopt when the rename fails or there is no such file.
    static std::optional<std::string> moveDamagedFileAside(const std::string& name, const std::string& why = "");
};
