// Lines per second of quillon over a synthetic source of declarations and
// functions, one pass and two, beside a baseline that only reads the lines.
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

void Assemble(benchmark::State& state, int passes) {
    const Source& source = TheSource();
    talvor::assembler::Options options;
    options.input = "bench.dsp";
    options.passes = passes;
    for (auto _ : state) {
        std::istringstream in(source.text);
        std::ostringstream console;
        const talvor::assembler::Assembly assembly =
            talvor::assembler::Assemble(options, in, console);
        if (!assembly.ok) state.SkipWithError(console.str().c_str());
        benchmark::DoNotOptimize(assembly.image_words.data());
    }
    state.SetItemsProcessed(state.iterations() * source.lines);
}

void BM_AssembleOnePass(benchmark::State& state) {
    Assemble(state, 1);
}
void BM_AssembleTwoPasses(benchmark::State& state) {
    Assemble(state, 2);
}

// Baseline: read the same text line by line.
void BM_BaselineReadLines(benchmark::State& state) {
    const Source& source = TheSource();
    for (auto _ : state) {
        std::istringstream in(source.text);
        std::string line;
        std::size_t bytes = 0;
        while (std::getline(in, line)) bytes += line.size();
        benchmark::DoNotOptimize(bytes);
    }
    state.SetItemsProcessed(state.iterations() * source.lines);
}

BENCHMARK(BM_BaselineReadLines);
BENCHMARK(BM_AssembleOnePass);
BENCHMARK(BM_AssembleTwoPasses);

}  // namespace

BENCHMARK_MAIN();
