// The game's files at launch: loading "configuration.plist" (the four places
// tried, the twelve sections taken out), the same with a crafted 2 MB binary
// override in the documents folder (a 1 MiB string named by each of a
// million offset-table entries: refused, in time in proportion to its size),
// and reading and writing the encrypted progress file "prog" with a full set
// of completed tracks.

#include "BenchSupport.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// A documents folder of its own, the repository's bundle.
struct Folders {
    std::string docs;
    Folders()
    {
        char tmpl[] = "/tmp/skarvel-bench-store-XXXXXX";
        if (!::mkdtemp(tmpl)) std::abort();
        docs = tmpl;
        host::setDocumentsPath(docs);
        host::setBundlePath((std::filesystem::path(__FILE__).parent_path().parent_path() / "assets").string());
    }
    ~Folders()
    {
        host::setDocumentsPath("");
        host::setBundlePath("");
        std::filesystem::remove_all(docs);
    }
};

void BM_LoadConfiguration(benchmark::State& state)
{
    Folders folders;
    const long long before = bench::allocations();
    long long loads = 0;
    for (auto _ : state) {
        ConfigSections sections = loadConfigurationSections();
        benchmark::DoNotOptimize(sections[0].get());
        ReleasePool::drain();
        ++loads;
    }
    state.counters["allocs_per_load"] = loads ? double(bench::allocations() - before) / loads : 0;
}
BENCHMARK(BM_LoadConfiguration)->Unit(benchmark::kMicrosecond);

// "bplist00", one string of `length` letters, `entries` offset-table entries
// all naming it, and the trailer.
std::vector<uint8_t> oneStringNamedOften(uint64_t length, uint64_t entries)
{
    std::vector<uint8_t> out = {'b', 'p', 'l', 'i', 's', 't', '0', '0', 0x5F, 0x13};
    auto bigEndian = [&out](uint64_t value, int n) {
        for (int i = n; i-- > 0;) out.push_back(static_cast<uint8_t>(value >> (8 * i)));
    };
    bigEndian(length, 8);
    out.insert(out.end(), length, 'a');
    const uint64_t table = out.size();
    out.insert(out.end(), entries, 8);  // one-byte offsets, each the string's
    out.insert(out.end(), 6, 0);
    out.push_back(1);  // offset size
    out.push_back(1);  // reference size
    bigEndian(entries, 8);
    bigEndian(0, 8);
    bigEndian(table, 8);
    return out;
}

void BM_LoadConfigurationCraftedOverride(benchmark::State& state)
{
    Folders folders;
    const std::vector<uint8_t> crafted = oneStringNamedOften(uint64_t(1) << 20, uint64_t(1) << 20);
    if (!host::writeFileAtomically(host::joinPath(folders.docs, "configuration.plist"), crafted))
        state.SkipWithError("cannot write the override");
    setLogHook([](const std::string&) {});
    for (auto _ : state) {
        ConfigSections sections = loadConfigurationSections();
        benchmark::DoNotOptimize(sections[0].get());
        ReleasePool::drain();
    }
    setLogHook(nullptr);
    state.counters["override_bytes"] = double(crafted.size());
}
BENCHMARK(BM_LoadConfigurationCraftedOverride)->Unit(benchmark::kMillisecond);

// Every track of the three locations completed.
PlistDictionary* fullProgress()
{
    PlistDictionary* progress = PlistDictionary::dictionary();
    for (int terrain = 0; terrain < 3; ++terrain)
        for (int level = 0; level < 10; ++level) progress->setInteger(1, stringWithFormat("%d_%d", terrain, level));
    return progress;
}

void BM_WriteProg(benchmark::State& state)
{
    Folders folders;
    RefPtr<PlistDictionary> progress = fullProgress();
    for (auto _ : state) {
        if (!EncryptedFileManager::writeDictionaryToEncryptedFile(progress, "prog")) state.SkipWithError("write failed");
        ReleasePool::drain();
    }
}
BENCHMARK(BM_WriteProg)->Unit(benchmark::kMicrosecond);

void BM_ReadProg(benchmark::State& state)
{
    Folders folders;
    {
        RefPtr<PlistDictionary> progress = fullProgress();
        EncryptedFileManager::writeDictionaryToEncryptedFile(progress, "prog");
    }
    for (auto _ : state) {
        PlistDictionary* read = EncryptedFileManager::readEncryptedDictionaryFileName("prog", 0);
        if (!read || read->count() != 30) state.SkipWithError("read failed");
        ReleasePool::drain();
    }
}
BENCHMARK(BM_ReadProg)->Unit(benchmark::kMicrosecond);

}  // namespace

BENCHMARK_MAIN();
