// Things that are not regular files planted at the documents folder's
// names, read through the game's own readers: each read gives nothing at
// once, with no wait on a FIFO and nothing read past what its reader allows.
// The suite runs under a short time limit of its own (tests/CMakeLists.txt):
// a read that waits runs past it.

#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "LeakCheckedTest.h"
#include "Log.h"
#include "PlistArray.h"
#include "PlistDictionary.h"
#include "VehicleCoords.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using EFM = EncryptedFileManager;

class DocumentsSpecialFiles : public LeakCheckedTest {
protected:
    void SetUp() override
    {
        LeakCheckedTest::SetUp();
        char tmpl[] = "/tmp/skarvel-special-XXXXXX";
        ASSERT_NE(::mkdtemp(tmpl), nullptr);
        root_ = tmpl;
        docs_ = root_ + "/docs";
        fs::create_directories(docs_ + "/aaa");
        fs::create_directories(root_ + "/bundle");
        host::setDocumentsPath(docs_);
        host::setBundlePath(root_ + "/bundle");
    }
    void TearDown() override
    {
        host::setDocumentsPath("");
        host::setBundlePath("");
        fs::remove_all(root_);
        LeakCheckedTest::TearDown();
    }
    std::string root_, docs_;
};

enum class Kind { FIFO, Folder, LinkToFIFO, Growing };

void plant(const std::string& path, Kind kind, const std::string& elsewhere)
{
    fs::remove_all(path);
    switch (kind) {
    case Kind::FIFO: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0); break;
    case Kind::Folder: ASSERT_TRUE(host::createDirectories(path + "/inside")); break;
    case Kind::LinkToFIFO:
        fs::remove(elsewhere);
        ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0644), 0);
        ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0);
        break;
    // A kernel file: its size reads as nothing, its reads give a page, as a
    // file that grew between its size check and its read would.
    case Kind::Growing: ASSERT_EQ(::symlink("/proc/self/status", path.c_str()), 0); break;
    }
}

TEST_F(DocumentsSpecialFiles, EachDocumentsReadGivesNothingAtOnce)
{
    struct Reader {
        const char* file;  // below the documents folder
        std::function<bool()> readsSomething;
        bool rawBytes = false;  // a page of text within its cap is read as it is
    };
    const Reader readers[] = {
        {"configuration.plist",
         [] {
             // The bundle here has none: only the documents folder's could give sections.
             const ConfigSections sections = loadConfigurationSections();
             forgetConfigurationPaths();
             return sections[0] && sections[0]->count() > 0;
         }},
        {"prog", [] { return EFM::loadPlist("prog") != nullptr; }},
        {"options.plist", [] { return EFM::loadPlistFromDocuments("options.plist") != nullptr; }},
        {"3_0", [] { return EFM::readDataFromFile("3_0").has_value(); }, true},
        {"aaa/3_1.aaa", [] { return EFM::loadEncryptedFileFromDocumentsWithFileName("3_1").has_value(); }},
        {"ghost_0_0_0", [] { return vehiclecoords::readRecordingFile("ghost_0_0_0").has_value(); }},
    };
    const std::pair<const char*, Kind> kinds[] = {
        {"a FIFO", Kind::FIFO},
        {"a folder", Kind::Folder},
        {"a link to a FIFO", Kind::LinkToFIFO},
        {"a file larger than its size said", Kind::Growing},
    };
    for (const Reader& reader : readers) {
        for (const auto& [kindName, kind] : kinds) {
            if (reader.rawBytes && kind == Kind::Growing) continue;
            SCOPED_TRACE(std::string(reader.file) + ", " + kindName);
            for (const auto& e : fs::directory_iterator(docs_))
                if (e.path().filename() != "aaa") fs::remove_all(e.path());
            plant(docs_ + "/" + reader.file, kind, docs_ + "/elsewhere.fifo");
            LogCapture quiet;
            EXPECT_FALSE(reader.readsSomething());
            ReleasePool::drain();
        }
    }
}

}  // namespace
