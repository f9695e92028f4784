#pragma once

// Things that are not regular files, planted at a file's name: a reader that
// opens one as a file waits on a FIFO for a writer that never comes, or reads
// a device without end.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <utility>

namespace specialfiles {

enum class Kind { FIFO, LinkToFIFO, Device };

inline constexpr std::pair<const char*, Kind> kKinds[] = {
    {"a FIFO", Kind::FIFO},
    {"a link to a FIFO", Kind::LinkToFIFO},
    {"a device", Kind::Device},
};

// Replaces whatever is at `path`; a link's FIFO is made at `elsewhere`.
inline void plant(const std::string& path, Kind kind, const std::string& elsewhere)
{
    std::filesystem::remove_all(path);
    switch (kind) {
    case Kind::FIFO: ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; break;
    case Kind::LinkToFIFO:
        std::filesystem::remove(elsewhere);
        ASSERT_EQ(::mkfifo(elsewhere.c_str(), 0644), 0) << elsewhere;
        ASSERT_EQ(::symlink(elsewhere.c_str(), path.c_str()), 0) << path;
        break;
    case Kind::Device: ASSERT_EQ(::symlink("/dev/zero", path.c_str()), 0) << path; break;
    }
}

}  // namespace specialfiles
