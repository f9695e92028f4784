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
// Reads a whole regular file; false (and `out` empty, errno set) when it
// cannot be read. Nothing waits on what is at the path: a folder gives
// EISDIR, and a FIFO, socket or device (a link to one too) EINVAL at once.
bool readFile(const std::string& path, std::vector<uint8_t>& out);
// The same, reading at most `maxBytes`: a larger file (one that grew while it
// was read too) gives false with `out` empty and errno EFBIG.
bool readFile(const std::string& path, std::vector<uint8_t>& out, std::uint64_t maxBytes);
// Writes through a temporary file in the same folder ("NAME.tmp-PID", made
// new: whatever was left or planted at that name is removed first, a link
// unfollowed), synced and renamed over the target: an interrupted write never
// loses the old file.
bool writeFileAtomically(const std::string& path, const std::vector<uint8_t>& data);
bool writeFileAtomically(const std::string& path, const std::string& text);
// Tests: while on, every atomic write fails after writing its temporary file
// and before the rename (as a full disk would), logs it and returns false.
// The tests run as root, so permissions cannot make a write fail.
void setAtomicWritesFailForTesting(bool fail);
// The temporary files of writes whose process ended before the rename
// ("NAME.tmp-PID" in `folder`, PID no longer running), removed, and links
// at such names (removed themselves, never what they point to); returns
// their names. A running process's are left alone.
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
