// Lines per second of quillon over a synthetic source of declarations and
// functions, one pass and two, and over a program of every statement family
// that fills the whole 65520-byte image; each beside a baseline that only
// reads the same lines.
#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "assembler/assembler.h"

namespace {

struct Source {
    std::string text;
    int64_t lines = 0;
};

// About 6 lines per function; the image stays below the output limit.
Source MakeSource(int functions) {
    Source source;
    std::ostringstream out;
    out << "/* synthetic benchmark source */\n";
    for (int i = 0; i < functions; ++i) {
        out << "constant k" << i << " = 0" << std::hex << i << std::dec
            << " * 4 + (10 | 3) & 0ffff;\n";
        out << "long table" << i << "[3] = { 1, k" << i << ", 3 };\n";
        out << "f" << i << " {\n";
        out << "    register p = r1, q = r2;\n";
        out << "  top" << i << ": emit(k" << i << ", . + 8); nop;\n";
        out << "    return;\n}\n";
        source.lines += 7;
    }
    source.lines += 1;
    source.text = out.str();
    return source;
}

const Source& TheSource() {
    static const Source source = MakeSource(1000);
    return source;
}

// Assembles `source` in every iteration; `image_bytes`, when not 0, is the
// image size the source must give.
void AssembleSource(benchmark::State& state, const Source& source, const char* name, int passes,
                    size_t image_bytes = 0) {
    talvor::assembler::Options options;
    options.input = name;
    options.passes = passes;
    for (auto _ : state) {
        std::istringstream in(source.text);
        std::ostringstream console;
        const talvor::assembler::Assembly assembly =
            talvor::assembler::Assemble(options, in, console);
        if (!assembly.ok) {
            state.SkipWithError(console.str().c_str());
            break;
        }
        if (image_bytes != 0 && assembly.image_words.size() * 4 != image_bytes) {
            state.SkipWithError("the generated program does not fill the image exactly");
            break;
        }
        benchmark::DoNotOptimize(assembly.image_words.data());
    }
    state.SetItemsProcessed(state.iterations() * source.lines);
    if (image_bytes != 0) state.counters["image_bytes"] = static_cast<double>(image_bytes);
}

void Assemble(benchmark::State& state, int passes) {
    AssembleSource(state, TheSource(), "bench.dsp", passes);
}

void BM_AssembleOnePass(benchmark::State& state) {
    Assemble(state, 1);
}
void BM_AssembleTwoPasses(benchmark::State& state) {
    Assemble(state, 2);
}

// Baseline: read the same text line by line.
void ReadLines(benchmark::State& state, const Source& source) {
    for (auto _ : state) {
        std::istringstream in(source.text);
        std::string line;
        std::size_t bytes = 0;
        while (std::getline(in, line)) bytes += line.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * source.lines);
}
void BM_BaselineReadLines(benchmark::State& state) {
    ReadLines(state, TheSource());
}

// One function of every statement family: 14 lines, 21 words.
constexpr int kWordsPerFunction = 21;
constexpr const char* kFunctionBody =
    "    r1 = 0x100;\n"
    "    r2 = r1 + r3;\n"
    "    r4 = *r1++;\n"
    "    *r2++ = r4;\n"
    "    a0 = a0 + *r1++ * *r2++;\n"
    "    *r3++ = a1 = *r1++ + a2 * *r2++;\n"
    "    if (r4 > 10) r5++;\n"
    "    do 4 { a0 = a0 + *r1++ * *r2++; }\n"
    "    r6 <<<= 2;\n"
    "    iff (eq) r7 = r7 + r8;\n"
    "    call r5;\n"
    "    return;\n"
    "}\n";
constexpr int kLinesPerFunction = 14;

// Code words that fill the image: 65520 bytes less the magic, one record
// header and the terminator.
constexpr int kFullImageWords = (65520 - 4 - 8 - 8) / 4;

const Source& FullImageSource() {
    static const Source source = [] {
        Source s;
        std::ostringstream out;
        const int functions = kFullImageWords / kWordsPerFunction;
        for (int i = 0; i < functions; ++i) out << "f" << i << " {\n" << kFunctionBody;
        out << "fill {\n";
        for (int i = functions * kWordsPerFunction; i < kFullImageWords; ++i) out << "    nop;\n";
        out << "}\n";
        s.text = out.str();
        s.lines =
            functions * kLinesPerFunction + 2 + (kFullImageWords - functions * kWordsPerFunction);
        return s;
    }();
    return source;
}

void AssembleFullImage(benchmark::State& state, int passes) {
    AssembleSource(state, FullImageSource(), "full.dsp", passes, 65520);
}

void BM_FullImageOnePass(benchmark::State& state) {
    AssembleFullImage(state, 1);
}
void BM_FullImageTwoPasses(benchmark::State& state) {
    AssembleFullImage(state, 2);
}
void BM_FullImageBaselineReadLines(benchmark::State& state) {
    ReadLines(state, FullImageSource());
}

BENCHMARK(BM_BaselineReadLines);
BENCHMARK(BM_AssembleOnePass);
BENCHMARK(BM_AssembleTwoPasses);
// Target: the full image in under 100 ms.
BENCHMARK(BM_FullImageBaselineReadLines)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullImageOnePass)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullImageTwoPasses)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
