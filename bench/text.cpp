// Laying out text with the bundle's sans face at the scores screen's 12
// pixels: wrapping one long word, and many words, into a 139-pixel row at
// several lengths (the time a character takes should not grow with the
// length), and cutting a text to one 52-pixel row with an ellipsis (the
// time should not grow with the text at all: a text of 4 MiB, the cap of
// the leaderboard file it comes from, against a short one).

#include "HostFiles.h"
#include "HostText.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

namespace {

const std::string kAssets = SKARVEL_ASSETS_DIR;

std::shared_ptr<host::Font> rowFont()
{
    static std::shared_ptr<host::Font> font = host::Font::find("Helvetica", 12);
    return font;
}

std::string oneWord(std::size_t characters)
{
    std::string text;
    for (std::size_t i = 0; i < characters; ++i) text += char('a' + i % 26);
    return text;
}

std::string manyWords(std::size_t characters)
{
    std::string text;
    while (text.size() < characters) text += "word ";
    return text.substr(0, characters);
}

void wrapText(benchmark::State& state, std::string (*make)(std::size_t))
{
    const std::string text = make(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rowFont()->wrap(text, 139));
    state.SetItemsProcessed(state.iterations() * state.range(0));  // characters a second
}

void cutText(benchmark::State& state)
{
    const std::string text = oneWord(std::size_t(state.range(0)));
    for (auto _ : state) benchmark::DoNotOptimize(rowFont()->cutToWidth(text, 52));
}

}  // namespace

int main(int argc, char** argv)
{
    host::setBundlePath(kAssets);
    if (!rowFont()) {
        std::fprintf(stderr, "bench_text: no Helvetica in %s\n", kAssets.c_str());
        return 1;
    }
    benchmark::RegisterBenchmark("WrapOneWord", wrapText, oneWord)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000);
    benchmark::RegisterBenchmark("WrapManyWords", wrapText, manyWords)->Arg(1000)->Arg(4000)->Arg(16000)->Arg(64000);
    benchmark::RegisterBenchmark("CutToOneRow", cutText)->Arg(10)->Arg(4 * 1024 * 1024);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
