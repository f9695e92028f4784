// The game's files at launch: loading "configuration.plist" (the four places
// tried, the twelve sections taken out) and reading and writing the encrypted
// progress file "prog" with a full set of completed tracks.

#include "BenchSupport.h"
#include "EncryptedFileManager.h"
#include "GameConfiguration.h"
#include "HostFiles.h"
#include "Log.h"
#include "Plist.h"
#include "ReleasePool.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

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
