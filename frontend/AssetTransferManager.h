#pragma once

#include "Tolvane_HTTP_POST.h"

#include <nlohmann/json.hpp>

#include <deque>
#include <memory>
#include <string>

// Moves the game's configuration files between the documents folder and a
// development asset server: two queues of file names, uploads as a Base64
// field, downloads written into the documents folder under a plain name.
// Nothing in the game makes one; with no server address set nothing is sent.
class AssetTransferManager : public Tolvane_HTTP_POST {
public:
    // The key the digests carry; the endpoints follow the server address.
    static AssetTransferManager* managerWithProductKey(const std::string& productKey);
    ~AssetTransferManager() override;
    bool initWithProductKey(const std::string& productKey);

    void queFileToSendToServer(const std::string& fileName);
    void queFileToGetFromServer(const std::string& fileName);
    // An empty name takes the next of the queue.
    void sendFileToAssetServer(const std::string& fileName);
    void getFileFromAssetServer(const std::string& fileName);
    // Decodes the text and writes the bytes to the documents folder, when the
    // name is a plain file name; false when nothing was written.
    bool saveDownloadedBase64DataString(const std::string& base64, const std::string& fileName);
    void sendDidStopWithStatus(const std::optional<std::string>& status) override;
    void parserSetUp();
    void parserTearDown();

    const std::string& kUploadFileURL() const { return kUploadFileURL_; }
    void setKUploadFileURL(const std::string& url) { kUploadFileURL_ = url; }
    const std::string& kDownloadFileURL() const { return kDownloadFileURL_; }
    void setKDownloadFileURL(const std::string& url) { kDownloadFileURL_ = url; }
    const nlohmann::json& jsonResult() const { return jsonResult_; }
    const std::deque<std::string>& sendFileBuffer() const { return sendFileBuffer_; }
    const std::deque<std::string>& getFileBuffer() const { return getFileBuffer_; }

    static constexpr double kUploadPollDelay = 0.033;
    static constexpr double kDownloadPollDelay = 0.1;

private:
    // `step` with no name after `delay` seconds on the main run loop.
    void later(double delay, void (AssetTransferManager::*step)(const std::string&));
    // A name taken from `queue`; empty when it is empty. `step` follows later
    // for the rest.
    bool nextName(std::deque<std::string>& queue, std::string& name, double delay,
                  void (AssetTransferManager::*step)(const std::string&));

    std::string kUploadFileURL_;
    std::string kDownloadFileURL_;
    // The reader and the writer: the library's parser and serialiser need
    // no state of their own, so these flags mark their set-up.
    bool parserReady_ = false;
    nlohmann::json jsonResult_;
    std::deque<std::string> sendFileBuffer_;
    std::deque<std::string> getFileBuffer_;
};
