#include "HostFiles.h"

#include "Log.h"
#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace host {

namespace {

std::mutex gPathMutex;
std::string gBundleOverride;
std::string gDocumentsOverride;
std::atomic<bool> gFailAtomicWrites{false};

std::string executableFolder()
{
    std::error_code ec;
    fs::path exe = fs::read_symlink("/proc/self/exe", ec);
    if (ec) return ".";
    return exe.parent_path().string();
}

std::string envOr(const char* name)
{
    const char* v = std::getenv(name);
    return (v && *v) ? std::string(v) : std::string();
}

}  // namespace

std::string bundlePath()
{
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        if (!gBundleOverride.empty()) return gBundleOverride;
    }
    std::string env = envOr("SKARVEL_BUNDLE");
    if (!env.empty()) return env;
    return bundlePathForExecutableFolder(executableFolder());
}

std::string bundlePathForExecutableFolder(const std::string& folder)
{
    const std::string beside = joinPath(folder, "assets");
    if (isDirectory(beside)) return beside;
    const std::string installed = (fs::path(folder) / "../share/skarvel/assets").lexically_normal().string();
    if (isDirectory(installed)) return installed;
    // Neither: messages about missing files name the build's place.
    return beside;
}

namespace {

const char* const kBundleMarker = "configuration.plist";

bool holdsBundle(const std::string& folder) { return isDirectory(folder) && fileExists(joinPath(folder, kBundleMarker)); }

}  // namespace

std::string findToolBundleFrom(const std::string& executableFolder, std::vector<std::string>& tried)
{
    const fs::path here = fs::path(executableFolder).lexically_normal();
    // A folder written with a trailing slash has an empty last part: its
    // parent is the folder itself, not the one above.
    const fs::path folder = here.has_filename() ? here : here.parent_path();
    for (const fs::path& f : {folder, folder.parent_path()}) {
        for (const fs::path& candidate : {f / "assets", (f / "../share/skarvel/assets").lexically_normal()}) {
            const std::string path = candidate.string();
            if (std::find(tried.begin(), tried.end(), path) != tried.end()) continue;
            tried.push_back(path);
            if (holdsBundle(path)) return path;
        }
    }
    return std::string();
}

std::string findToolBundle(std::vector<std::string>& tried)
{
    tried.clear();
    std::string named;
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        named = gBundleOverride;
    }
    if (named.empty()) named = envOr("SKARVEL_BUNDLE");
    if (!named.empty()) {
        tried.push_back(named);
        return holdsBundle(named) ? named : std::string();
    }
    return findToolBundleFrom(executableFolder(), tried);
}

bool useToolBundle(const char* who)
{
    std::vector<std::string> tried;
    const std::string found = findToolBundle(tried);
    if (found.empty()) {
        std::string list;
        for (const std::string& t : tried) list += (list.empty() ? "" : ", ") + t;
        std::fprintf(stderr, "%s: no bundle (a folder with %s) in %s; give --bundle DIR\n", who, kBundleMarker,
                     list.c_str());
        return false;
    }
    setBundlePath(found);
    return true;
}

std::string documentsPath()
{
    std::string path;
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        path = gDocumentsOverride;
    }
    if (path.empty()) path = envOr("SKARVEL_DOCUMENTS");
    if (path.empty()) {
        std::string xdg = envOr("XDG_DATA_HOME");
        if (!xdg.empty()) {
            path = joinPath(xdg, "skarvel");
        } else {
            std::string home = envOr("HOME");
            path = joinPath(home.empty() ? std::string(".") : home, ".local/share/skarvel");
        }
    }
    if (!isDirectory(path) && !createDirectories(path)) CCLog("Cannot create the documents folder %s", path.c_str());
    return path;
}

void setBundlePath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPathMutex);
    gBundleOverride = path;
}

void setDocumentsPath(const std::string& path)
{
    std::lock_guard<std::mutex> lock(gPathMutex);
    gDocumentsOverride = path;
}

std::string joinPath(const std::string& folder, const std::string& name)
{
    if (folder.empty()) return name;
    if (name.empty()) return folder;
    if (folder.back() == '/') return name.front() == '/' ? folder + name.substr(1) : folder + name;
    return name.front() == '/' ? folder + name : folder + "/" + name;
}

bool fileExists(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0;
}

bool isDirectory(const std::string& path)
{
    struct stat st;
    return !path.empty() && ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out)
{
    out.clear();
    if (path.empty() || isDirectory(path)) return false;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return false;
    uint8_t chunk[65536];
    size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) out.insert(out.end(), chunk, chunk + n);
    const bool ok = !std::ferror(f);
    std::fclose(f);
    if (!ok) out.clear();
    return ok;
}

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data)
{
    if (path.empty()) return false;
    const std::string tmp = path + ".tmp-" + std::to_string(::getpid());
    int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) {
        CCLog("Cannot write %s: %s", path.c_str(), std::strerror(errno));
        return false;
    }
    size_t done = 0;
    bool ok = true;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            ok = false;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (ok && ::fsync(fd) != 0) ok = false;
    if (::close(fd) != 0) ok = false;
    if (ok && gFailAtomicWrites.load()) {
        errno = ENOSPC;
        ok = false;
    }
    if (ok && ::rename(tmp.c_str(), path.c_str()) != 0) ok = false;
    if (!ok) {
        CCLog("Cannot write %s: %s", path.c_str(), std::strerror(errno));
        ::unlink(tmp.c_str());
        return false;
    }
    // Make the rename itself durable.
    const std::string folder = fs::path(path).parent_path().string();
    int dfd = ::open(folder.empty() ? "." : folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd >= 0) {
        ::fsync(dfd);
        ::close(dfd);
    }
    return true;
}

void setAtomicWritesFailForTesting(bool fail)
{
    gFailAtomicWrites.store(fail);
}

bool writeFileAtomically(const std::string& path, const std::string& text)
{
    return writeFileAtomically(path, std::vector<uint8_t>(text.begin(), text.end()));
}

bool removeFile(const std::string& path)
{
    std::error_code ec;
    return fs::remove(path, ec);
}

std::optional<std::string> moveDamagedFileAside(const std::string& folder, const std::string& name)
{
    // The wall clock follows the manual clock in tests, so names are stable there.
    WallTime now;
    std::time_t seconds = wallClock(now) ? std::time_t(now.seconds) : std::time(nullptr);
    std::tm utc{};
    gmtime_r(&seconds, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    std::string aside = name + ".damaged-" + stamp;
    for (int n = 2; fileExists(joinPath(folder, aside)); ++n)
        aside = name + ".damaged-" + stamp + "-" + std::to_string(n);
    if (std::rename(joinPath(folder, name).c_str(), joinPath(folder, aside).c_str()) != 0) return std::nullopt;
    return aside;
}

bool createDirectories(const std::string& path)
{
    std::error_code ec;
    fs::create_directories(path, ec);
    return isDirectory(path);
}

}  // namespace host
