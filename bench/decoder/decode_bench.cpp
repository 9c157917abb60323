// Words decoded per second. The baseline formats the same words as hex with
// snprintf into the same kind of buffer, in the same run; the first target is
// ten million decoded words per second.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <vector>

#include "talvor.h"

namespace {

constexpr std::size_t kWords = 1 << 16;

// Uniformly random words: most do not decode, as in a listing of data.
const std::vector<uint32_t>& RandomWords() {
    static const std::vector<uint32_t> words = [] {
        std::mt19937 random(1);
        std::vector<uint32_t> w(kWords);
        for (uint32_t& x : w) x = random();
        return w;
    }();
    return words;
}

// Random words that decode to a non-empty line, as in a listing of code.
const std::vector<uint32_t>& InstructionWords() {
    static const std::vector<uint32_t> words = [] {
        std::mt19937 random(2);
        std::vector<uint32_t> w;
        char buffer[80];
        while (w.size() < kWords) {
            const uint32_t x = random();
            if (TALVOR_Decode(x, buffer)[0] != '\0') w.push_back(x);
        }
        return w;
    }();
    return words;
}

template <const std::vector<uint32_t>& (*Words)()>
void BM_Decode(benchmark::State& state) {
    const std::vector<uint32_t>& words = Words();
    char buffer[80];
    std::size_t i = 0;
    for (auto _ : state) {
        TALVOR_Decode(words[i++ & (kWords - 1)], buffer);
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

template <const std::vector<uint32_t>& (*Words)()>
void BM_SnprintfBaseline(benchmark::State& state) {
    const std::vector<uint32_t>& words = Words();
    char buffer[80];
    std::size_t i = 0;
    for (auto _ : state) {
        std::snprintf(buffer, sizeof buffer, "0x%08X",
                      static_cast<unsigned>(words[i++ & (kWords - 1)]));
        benchmark::DoNotOptimize(buffer);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

BENCHMARK(BM_SnprintfBaseline<RandomWords>)->Name("baseline_snprintf_hex/random_words");
BENCHMARK(BM_Decode<RandomWords>)->Name("decode/random_words");
BENCHMARK(BM_SnprintfBaseline<InstructionWords>)->Name("baseline_snprintf_hex/instructions");
BENCHMARK(BM_Decode<InstructionWords>)->Name("decode/instructions");

}  // namespace

BENCHMARK_MAIN();
