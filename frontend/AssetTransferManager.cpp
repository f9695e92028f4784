/*
 * Moves files to and from a server as base64 text in HTTP POST requests. Queueing a name also
 * schedules a step on the main run loop; the step waits while a request is in progress, then takes
 * one name and posts either the file's contents or a request for it. Uploads and downloads have
 * separate queues but share the one connection state. Replies come back through
 * sendDidStopWithStatus, which saves a file when the reply is a JSON pair of name and base64 text.
 */
#include "AssetTransferManager.h"

#include "EncryptedFileManager.h"
#include "GameAppDelegate.h"
#include "Log.h"
#include "RunLoop.h"
#include "base64.h"

// The caller gets an autoreleased object and must retain it to keep it beyond the next drain of
// the pool.
AssetTransferManager* AssetTransferManager::managerWithProductKey(const std::string& productKey)
{
    auto* manager = new AssetTransferManager;
    if (!manager->initWithProductKey(productKey)) {
        manager->release();
        return nullptr;
    }
    return autoreleased(manager);
}

AssetTransferManager::~AssetTransferManager()
{
    parserTearDown();
    stopForTeardown();
}

bool AssetTransferManager::initWithProductKey(const std::string& productKey)
{
    if (!Tolvane_HTTP_POST::initWithProductKey(productKey)) return false;
    parserSetUp();
    // No server address: URLs that cannot be made, so nothing is sent.
    const std::string host = GameAppDelegate::getHostName();
    kUploadFileURL_ = host.empty() ? std::string() : host + "/gameconf/uploadFile.php";
    kDownloadFileURL_ = host.empty() ? std::string() : host + "/gameconf/downloadFile.php";
    sendFileBuffer_.clear();
    getFileBuffer_.clear();
    return true;
}

void AssetTransferManager::parserSetUp() { parserReady_ = true; }

void AssetTransferManager::parserTearDown() { parserReady_ = false; }

void AssetTransferManager::later(double delay, void (AssetTransferManager::*step)(const std::string&))
{
    // The run loop keeps the manager until the step has run.
    RefPtr<AssetTransferManager> self(this);
    // The step is run with an empty name, which makes nextName take one from the queue.
    host::RunLoop::main().addTimer(delay, false, [self, step] { (self.get()->*step)(std::string()); });
}

void AssetTransferManager::queFileToSendToServer(const std::string& fileName)
{
    sendFileBuffer_.push_back(fileName);
    later(kUploadPollDelay, &AssetTransferManager::sendFileToAssetServer);
}

void AssetTransferManager::queFileToGetFromServer(const std::string& fileName)
{
    getFileBuffer_.push_back(fileName);
    later(kUploadPollDelay, &AssetTransferManager::getFileFromAssetServer);
}

// Decides whether a step may send now, and fills in the name if the caller gave none. False means
// there is nothing to do in this run: either a request is in progress and the step was scheduled
// again, or the queue is empty.
bool AssetTransferManager::nextName(std::deque<std::string>& queue, std::string& name, double delay,
                                    void (AssetTransferManager::*step)(const std::string&))
{
    if (isSending()) {
        later(delay, step);
        return false;
    }
    if (name.empty()) {
        if (queue.empty()) return false;
        name = queue.front();
        queue.pop_front();
        // Schedules the step for the following name before this one is sent. With one name queued,
        // the next idle run finds the queue empty and the chain ends.
        later(delay, step);
    }
    return true;
}

void AssetTransferManager::sendFileToAssetServer(const std::string& fileName)
{
    std::string name = fileName;
    if (!nextName(sendFileBuffer_, name, kUploadPollDelay, &AssetTransferManager::sendFileToAssetServer)) return;
    const auto bytes = EncryptedFileManager::readDataFromFile(name);
    // The name has already left the queue, so a file that cannot be read is dropped, not retried;
    // the step for the next name is already scheduled.
    if (!bytes) return;
    const std::string encoded = base64EncodeLines(bytes->data(), bytes->size());
    if (encoded.empty()) return;
    sendTo(kUploadFileURL_, {{"gameConfFileName", name}, {"base64DataString", encoded}});
}

void AssetTransferManager::getFileFromAssetServer(const std::string& fileName)
{
    std::string name = fileName;
    if (!nextName(getFileBuffer_, name, kDownloadPollDelay, &AssetTransferManager::getFileFromAssetServer)) return;
    sendTo(kDownloadFileURL_, {{"gameConfFileName", name}});
}

bool AssetTransferManager::saveDownloadedBase64DataString(const std::string& base64, const std::string& fileName)
{
    // The name comes from the server: a plain file name in the documents
    // folder only.
    if (fileName.empty() || fileName == "." || fileName == ".." || fileName.find('/') != std::string::npos ||
        fileName.find('\\') != std::string::npos || fileName.find('\0') != std::string::npos) {
        CCLog("AssetTransferManager: refused the file name \"%s\" of a download", fileName.c_str());
        return false;
    }
    std::vector<uint8_t> bytes;
    // Any decoding error stops here, so a truncated download does not replace an existing file.
    if (base64Decode(reinterpret_cast<const uint8_t*>(base64.data()), base64.size(), bytes) != 0) return false;
    return EncryptedFileManager::writeData(bytes, fileName);
}

void AssetTransferManager::sendDidStopWithStatus(const std::optional<std::string>& status)
{
    Tolvane_HTTP_POST::sendDidStopWithStatus(status);
    // A missing status compares unequal to each of these strings and goes on to the parsing below.
    if (status == "HTTP error 500" || status == "HTTP error 400") return;
    if (status == "HTTP error 404") {
        CCLog("HTTP error 404");
        return;
    }
    // A reply this short cannot hold a pair of strings: even ["",""] takes 7 characters.
    if (recievedData().empty() || recievedDataString().empty() || recievedData().size() < 5) return;
    // With exceptions turned off, malformed text gives a discarded value, which fails the
    // is_array() test below.
    jsonResult_ = nlohmann::json::parse(recievedDataString(), nullptr, false);
    // The reply is recognised by its shape alone, not by which request it answers: element 0 is
    // the file name, element 1 the base64 text.
    if (jsonResult_.is_array() && jsonResult_.size() == 2 && jsonResult_[0].is_string() && jsonResult_[1].is_string())
        saveDownloadedBase64DataString(jsonResult_[1].get<std::string>(), jsonResult_[0].get<std::string>());
}
