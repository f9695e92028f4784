#include "HostFiles.h"

#include "Log.h"
#include "RunLoop.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <mutex>
#include <set>
#include <sys/random.h>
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

void logOncePerCause(const std::string& line)
{
    static std::mutex mutex;
    static auto* logged = new std::set<std::string>();
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!logged->insert(line).second) return;
    }
    CCLog("%s", line.c_str());
}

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

namespace {

// Where a game in `folder` finds its bundle: beside it (a build folder),
// then where an installed game's is.
std::vector<std::string> bundlePlacesFor(const std::string& folder)
{
    return {joinPath(folder, "assets"), (fs::path(folder) / "../share/skarvel/assets").lexically_normal().string()};
}

}  // namespace

std::string bundlePathForExecutableFolder(const std::string& folder)
{
    const std::vector<std::string> places = bundlePlacesFor(folder);
    for (const std::string& place : places)
        if (isDirectory(place)) return place;
    // Neither: messages about missing files name the build's place.
    return places.front();
}

std::vector<std::string> bundleFoldersLookedIn()
{
    {
        std::lock_guard<std::mutex> lock(gPathMutex);
        if (!gBundleOverride.empty()) return {gBundleOverride};
    }
    std::string env = envOr("SKARVEL_BUNDLE");
    if (!env.empty()) return {env};
    return bundlePlacesFor(executableFolder());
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
    if (!isDirectory(path)) {
        std::error_code ec;
        fs::create_directories(path, ec);
        if (!isDirectory(path))
            logOncePerCause("Cannot create the documents folder " + path + ": " +
                            (ec ? ec.message() : std::string("it is not a folder")));
    }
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
    return readFile(path, out, kMaxFileReadBytes);
}

namespace {

// openRegularFile, with what was found at the name in `st`.
int openRegular(const std::string& path, struct stat& st)
{
    if (path.empty()) {
        errno = ENOENT;
        return -1;
    }
    // A descriptor of the path alone names the file without opening it: a
    // FIFO is not waited on or woken, a device not set going. What it names
    // is looked at, and only a regular file is then opened, through that
    // descriptor: the very file looked at, whatever is at the name by then.
    const int named = ::open(path.c_str(), O_PATH | O_CLOEXEC);
    if (named < 0) return -1;
    const bool known = ::fstat(named, &st) == 0;
    if (!known || !S_ISREG(st.st_mode)) {
        const int error = !known ? errno : S_ISDIR(st.st_mode) ? EISDIR : EINVAL;
        ::close(named);
        errno = error;
        return -1;
    }
    const std::string through = "/proc/self/fd/" + std::to_string(named);
    int fd = ::open(through.c_str(), O_RDONLY | O_NOCTTY | O_CLOEXEC);
    int error = errno;
    ::close(named);
    if (fd < 0 && error == ENOENT) {
        // No /proc to open it through: the name is opened again, without
        // blocking, and what that opened is kept only if it is the file
        // looked at.
        fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
        error = errno;
        struct stat opened;
        if (fd >= 0 && (::fstat(fd, &opened) != 0 || opened.st_dev != st.st_dev || opened.st_ino != st.st_ino)) {
            ::close(fd);
            fd = -1;
            error = EINVAL;
        }
    }
    errno = error;
    return fd;
}

}  // namespace

int openRegularFile(const std::string& path)
{
    struct stat st;
    return openRegular(path, st);
}

bool readFile(const std::string& path, std::vector<uint8_t>& out, std::uint64_t maxBytes)
{
    out.clear();
    struct stat st;
    const int fd = openRegular(path, st);
    if (fd < 0) return false;
    if (std::uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        errno = EFBIG;
        return false;
    }
    out.reserve(std::size_t(st.st_size));
    // One byte past the cap is asked for, to tell a file that grew past it
    // from one that ends there; no more is ever read.
    uint8_t chunk[65536];
    bool ok = true, tooLarge = false;
    for (;;) {
        const std::uint64_t room = maxBytes - out.size();
        const std::size_t ask = room >= sizeof chunk ? sizeof chunk : std::size_t(room) + 1;
        const ssize_t n = ::read(fd, chunk, ask);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            ok = false;
            break;
        }
        if (n == 0) break;
        if (std::uint64_t(n) > room) {
            tooLarge = true;
            break;
        }
        out.insert(out.end(), chunk, chunk + n);
    }
    const int error = errno;
    ::close(fd);
    if (ok && !tooLarge) return true;
    out.clear();
    out.shrink_to_fit();
    errno = tooLarge ? EFBIG : error;
    return false;
}

namespace {

// The files this process is writing: a second write of a file waits for the
// first to be renamed, so the later write's bytes are the ones left.
std::mutex gWritesMutex;
std::condition_variable gWriteDone;
std::set<std::string>& filesBeingWritten()
{
    static auto* names = new std::set<std::string>();
    return *names;
}

class OneWriteOfAFileAtATime {
public:
    explicit OneWriteOfAFileAtATime(std::string path) : path_(std::move(path))
    {
        std::unique_lock<std::mutex> lock(gWritesMutex);
        gWriteDone.wait(lock, [this] { return filesBeingWritten().count(path_) == 0; });
        filesBeingWritten().insert(path_);
    }
    ~OneWriteOfAFileAtATime()
    {
        {
            std::lock_guard<std::mutex> lock(gWritesMutex);
            filesBeingWritten().erase(path_);
        }
        gWriteDone.notify_all();
    }
    OneWriteOfAFileAtATime(const OneWriteOfAFileAtATime&) = delete;
    OneWriteOfAFileAtATime& operator=(const OneWriteOfAFileAtATime&) = delete;

private:
    std::string path_;
};

// Sixteen hex digits drawn at random: the kernel's, else the clock's and a
// count's (collisions are then likelier, but O_EXCL still refuses a name
// that is taken).
std::string randomPart()
{
    std::uint64_t value = 0;
    if (::getrandom(&value, sizeof value, GRND_NONBLOCK) != ssize_t(sizeof value)) {
        static std::atomic<std::uint64_t> count{0};
        struct timespec now{};
        ::clock_gettime(CLOCK_REALTIME, &now);
        value = (std::uint64_t(now.tv_sec) << 32) ^ std::uint64_t(now.tv_nsec) ^ (count.fetch_add(1) << 48) ^
                (std::uint64_t(::getpid()) << 20);
    }
    char text[17];
    std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(value));
    return text;
}

// A new file of this write's own at "PATH.tmp-PID-RANDOM", its name in
// `tmp`. The process number alone does not tell writers apart: two games on
// one folder, each in a process-number space of its own, may both be
// process 1. O_EXCL refuses whatever is at the name, a link included, which
// it does not follow (so a link planted there cannot send the write
// elsewhere); what is there belongs to someone else and is left alone, and
// another name is drawn.
int createTemporaryFile(const std::string& path, std::string& tmp)
{
    for (int attempt = 0;; ++attempt) {
        tmp = path + ".tmp-" + std::to_string(::getpid()) + "-" + randomPart();
        const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST || attempt == 7) return fd;
    }
}

// Whether `name` still names the file open as `fd`.
bool namesOpenFile(const std::string& name, int fd)
{
    struct stat opened, named;
    return ::fstat(fd, &opened) == 0 && ::lstat(name.c_str(), &named) == 0 && opened.st_dev == named.st_dev &&
           opened.st_ino == named.st_ino;
}

}  // namespace

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data)
{
    if (path.empty()) return false;
    OneWriteOfAFileAtATime claim(path);
    std::string tmp;
    const int fd = createTemporaryFile(path, tmp);
    if (fd < 0 && errno == EEXIST) {
        CCLog("Cannot write %s: every temporary name drawn is taken", path.c_str());
        return false;
    }
    if (fd < 0) {
        // The folder's fault (missing, read-only, not ours): every file
        // written there fails alike, so the folder is named once.
        const int error = errno;
        const std::string folder = fs::path(path).parent_path().string();
        logOncePerCause("Cannot write into " + (folder.empty() ? std::string(".") : folder) + ": " +
                        std::strerror(error));
        return false;
    }
    // The first failure's cause, kept from the calls made after it.
    int error = 0;
    size_t done = 0;
    while (done < data.size()) {
        ssize_t w = ::write(fd, data.data() + done, data.size() - done);
        if (w < 0) {
            if (errno == EINTR) continue;
            error = errno;
            break;
        }
        done += static_cast<size_t>(w);
    }
    if (!error && ::fsync(fd) != 0) error = errno;
    if (!error && gFailAtomicWrites.load()) error = ENOSPC;
    // The rename must move this write's own bytes: a temporary file removed
    // or replaced meanwhile (by a clean-up that took it for abandoned) is no
    // longer this write's, and is left to whoever has it now.
    const bool ours = namesOpenFile(tmp, fd);
    if (::close(fd) != 0 && !error) error = errno;
    if (!error && !ours) {
        CCLog("Cannot write %s: its temporary file %s was removed or replaced before the rename", path.c_str(),
              tmp.c_str());
        return false;
    }
    if (!error && ::rename(tmp.c_str(), path.c_str()) != 0) error = errno;
    if (error) {
        CCLog("Cannot write %s: %s", path.c_str(), std::strerror(error));
        if (ours) ::unlink(tmp.c_str());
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

bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::uint64_t maxBytes)
{
    if (std::uint64_t(data.size()) > maxBytes) {
        CCLog("Not saving %s: %zu bytes, over the %llu-byte cap it is read back with; the old file is kept",
              path.c_str(), data.size(), static_cast<unsigned long long>(maxBytes));
        errno = EFBIG;
        return false;
    }
    return writeFileAtomically(path, data);
}

namespace {

// "NAME.tmp-PID" (the earlier form) or "NAME.tmp-PID-RANDOM", with a NAME.
bool isTemporaryName(const std::string& name)
{
    const std::size_t mark = name.rfind(".tmp-");
    if (mark == std::string::npos || mark == 0) return false;
    const std::string rest = name.substr(mark + 5);
    const std::size_t dash = rest.find('-');
    const std::string digits = rest.substr(0, dash);
    if (digits.empty() || digits.size() > 9 || digits.front() == '0' ||
        digits.find_first_not_of("0123456789") != std::string::npos)
        return false;
    if (dash == std::string::npos) return true;
    const std::string random = rest.substr(dash + 1);
    return random.size() == 16 && random.find_first_not_of("0123456789abcdef") == std::string::npos;
}

}  // namespace

std::vector<std::string> removeAbandonedTemporaryFiles(const std::string& folder)
{
    std::vector<std::string> removed;
    struct timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    std::error_code ec;
    for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!isTemporaryName(name)) continue;
        // A file, or a link (one planted to send a write elsewhere): the
        // name is removed, never what a link points to. A write touches its
        // file until its rename, moments later: one untouched for long has
        // no writer left, whichever process, here or in another game, made it.
        // A time ahead of the clock is as far from a write under way: the
        // clock was set back since (or the file was dated so), and a write
        // running now dates its file now, give or take a shared folder's
        // clock. So the distance counts, whichever way.
        struct stat st;
        if (::lstat(it->path().c_str(), &st) != 0 || !(S_ISREG(st.st_mode) || S_ISLNK(st.st_mode))) continue;
        const double age = double(now.tv_sec - st.st_mtim.tv_sec) + (now.tv_nsec - st.st_mtim.tv_nsec) * 1e-9;
        if (std::fabs(age) < kAbandonedTemporaryFileSeconds) continue;
        if (::unlink(it->path().c_str()) == 0) removed.push_back(name);
    }
    return removed;
}

bool removeFile(const std::string& path)
{
    std::error_code ec;
    return fs::remove(path, ec);
}

std::optional<std::string> moveDamagedFileAside(const std::string& folder, const std::string& name)
{
    // The calendar, not the run loop's clock: a headless run on game time
    // still names the copy with today's date.
    const std::time_t seconds = static_cast<std::time_t>(std::floor(calendarSeconds()));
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
