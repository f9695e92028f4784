#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Files on the machine: the application bundle (read-only data shipped with
// the game) and the documents folder (the player's files).
namespace host {

// The bundle: $SKARVEL_BUNDLE, else the assets/ folder beside the executable
// (the build folder), else share/skarvel/assets beside the executable's
// folder (an installed game: PREFIX/bin/skarvel with
// PREFIX/share/skarvel/assets).
std::string bundlePath();
// The same lookup for an executable in `folder`, without the environment.
std::string bundlePathForExecutableFolder(const std::string& folder);
// The folders bundlePath() looks in, in order: the one set by setBundlePath
// or $SKARVEL_BUNDLE alone, else the executable's two places.
std::vector<std::string> bundleFoldersLookedIn();
// The bundle of a tool (the ride and track tools, benchmarks): the folder set
// by setBundlePath or $SKARVEL_BUNDLE, else the game's places for the tool's
// own folder, else the game's places one folder up (a build folder's tools/
// sit one below the game). A folder counts only when it holds the bundle's
// configuration. Empty when none does, with every folder looked in, in
// order, in `tried`.
std::string findToolBundle(std::vector<std::string>& tried);
// The same search for a tool in `executableFolder`, without the overrides.
std::string findToolBundleFrom(const std::string& executableFolder, std::vector<std::string>& tried);
// A tool's start: finds its bundle and makes it the bundle; when there is
// none, prints one line naming `who` and the folders looked in, and returns
// false (the tool then exits with status 2).
bool useToolBundle(const char* who);
// The documents folder: $SKARVEL_DOCUMENTS, else $XDG_DATA_HOME/skarvel, else
// ~/.local/share/skarvel; created on first use.
std::string documentsPath();
// Overrides for the command line (--bundle, --documents) and tests; an empty
// string returns to the defaults.
void setBundlePath(const std::string& path);
void setDocumentsPath(const std::string& path);

// `folder` + "/" + `name` (no doubled separator).
std::string joinPath(const std::string& folder, const std::string& name);

bool fileExists(const std::string& path);
bool isDirectory(const std::string& path);
// What a whole-file read takes at most when its caller names no smaller cap:
// far above any file the bundle ships (textures of 2 MiB, recordings under
// 13 MB), far below what a huge or sparse file planted there would take.
constexpr std::uint64_t kMaxFileReadBytes = std::uint64_t(64) << 20;
// A regular file (through links) opened for reading: a descriptor the
// caller closes, or -1 with errno set. What is at the path is looked at
// before anything is opened, and only a regular file is opened at all, the
// very one looked at (through /proc; where that is not mounted, the name is
// opened again without blocking, and what was opened kept only if it is the
// file looked at): a folder gives EISDIR, and a FIFO, socket or device (a
// link to one too) EINVAL at once, never opened, so nothing waits on one or
// wakes one, even when another process puts one at the name meanwhile.
int openRegularFile(const std::string& path);
// Reads a whole regular file of at most kMaxFileReadBytes, opened as
// openRegularFile opens it; false (and `out` empty, errno set) when it
// cannot be read.
bool readFile(const std::string& path, std::vector<uint8_t>& out);
// The same, reading at most `maxBytes`: a larger file (one that grew while it
// was read too) gives false with `out` empty and errno EFBIG.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::uint64_t maxBytes);
// Writes through a temporary file of its own in the same folder
// ("NAME.tmp-PID-RANDOM", made new with O_EXCL, a link there unfollowed;
// whatever is at a name drawn is someone else's and left alone), synced and
// renamed over the target: an interrupted write never loses the old file.
// True only when the rename put this write's own bytes in place; a
// temporary file removed or replaced before the rename fails the write.
// This process's writes of one file run one after another.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data);
bool writeFileAtomically(const std::string& path, const std::string& text);
// The same for a file whose reader takes at most `maxBytes` of it (the cap it
// gives readFile): what it would not read back is never written. More bytes
// are refused before anything is touched, with one line naming the file, its
// size and the cap (errno EFBIG), and the old file stays as it was.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data, std::uint64_t maxBytes);
// Tests: while on, every atomic write fails after writing its temporary file
// and before the rename (as a full disk would), logs it and returns false.
// The tests run as root, so permissions cannot make a write fail.
void setAtomicWritesFailForTesting(bool fail);
// The temporary files of writes that never reached their rename ("NAME.tmp-PID"
// or "NAME.tmp-PID-RANDOM" in `folder`) that nothing has touched for
// kAbandonedTemporaryFileSeconds, removed, and links at such names (removed
// themselves, never what they point to); returns their names. A younger one
// may be a write still running, in this game or another on the same folder
// (whose process number says nothing here: each game may have a process-number
// space of its own), and is left alone. One dated ahead of the clock counts
// by the same distance: over kAbandonedTemporaryFileSeconds ahead (the clock
// was set back since), it is removed; nearer, it is left until it is that
// old, so it never stays for ever.
constexpr double kAbandonedTemporaryFileSeconds = 3600;
std::vector<std::string> removeAbandonedTemporaryFiles(const std::string& folder);
bool removeFile(const std::string& path);
// A file in `folder` that exists but cannot be read as what it should be is
// renamed "<name>.damaged-<UTC time>" (a "-2", "-3"... suffix when that name
// is taken) with its bytes unchanged, so its owner can start afresh without
// losing it. Returns the new name; nullopt (errno set) when the rename fails.
// The caller logs.
std::optional<std::string> moveDamagedFileAside(const std::string& folder, const std::string& name);
bool createDirectories(const std::string& path);
// Logs `line` the first time it is given in the run, and never again: for a
// fault every read or write of a folder meets (one that cannot be made or
// written into), logged once for each cause.
void logOncePerCause(const std::string& line);

}  // namespace host
