#pragma once

// The process's memory as the kernel reports it, for the benchmarks that
// print it beside their timings.

#include <cstdlib>
#include <fstream>
#include <string>

namespace bench {

// A "Vm..." figure of /proc/self/status in MB (0 when it cannot be read).
// It allocates: never call it inside a measured frame.
inline double statusMegabytes(const char* key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::string prefix = std::string(key) + ":";
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return std::atof(line.c_str() + prefix.size()) / 1024.0;
    return 0;
}

// Sets the kernel's peak resident memory (VmHWM) back to the present
// resident memory; false when the kernel does not allow it.
inline bool clearResidentPeak()
{
    std::ofstream out("/proc/self/clear_refs");
    out << "5";
    out.flush();
    return bool(out);
}

} // namespace bench
