/*
 * Turns talvor-sim's argument list into SimOptions, checking counts, lengths and engine names as
 * it goes. Addresses and symbols are kept as text, because they can only be resolved once the
 * program's symbols are known; ResolveAddress does that later, trying a symbol first and then
 * hexadecimal. The engine comes from --engine or, failing that, from the environment. Any error
 * stops the parse and puts its message in *error.
 */
#include "board/sim/sim_options.h"

#include <cstdlib>

namespace talvor::board::sim {
namespace {

bool ParseNumber(const std::string& text, int base, uint64_t limit, uint64_t* value) {
    // strtoull would accept "-1" and wrap it to a huge value, so a leading minus is refused here.
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    // The whole text must be consumed, the value must not overflow (errno), and it must not exceed
    // the limit.
    if (*end != '\0' || errno != 0 || parsed > limit) return false;
    *value = parsed;
    return true;
}

// "WHERE:LEN", LEN hexadecimal; WHERE is resolved once the program is loaded.
bool ParseRange(const std::string& text, bool floats, MemoryRange* range) {
    // The last colon splits the text, so "buffer:40" gives where "buffer" and length 0x40 = 64. A
    // leading colon would leave WHERE empty and is refused.
    const size_t colon = text.rfind(':');
    if (colon == std::string::npos || colon == 0) return false;
    uint64_t length = 0;
    // LEN is hexadecimal, from 1 up to 0x1000000.
    if (!ParseNumber(text.substr(colon + 1), 16, 0x1000000, &length) || length == 0) return false;
    *range = MemoryRange{text.substr(0, colon), static_cast<uint32_t>(length), floats};
    return true;
}

}  // namespace

const char* SimUsage() {
    return "usage: talvor-sim [options] FILE\n"
           "Runs a DSP program on a modelled TALVOR processor, without a service or a board.\n"
           "FILE is a KV object (.dso) or a fully located COFF executable; it runs from\n"
           "address 0 (or --start) until a stop below, then the registers are printed.\n"
           "  --until ADDR       stop when the word at ADDR is next to execute\n"
           "  --count N          stop after N instructions (default 100000000)\n"
           "  --pir              stop when the program writes PIR\n"
           "  --start ADDR       start at ADDR instead of 0\n"
           "  --dump ADDR:LEN    print LEN (hex) bytes of memory from ADDR; repeatable\n"
           "  --floats ADDR:N    print N (hex) DSP floats from ADDR; repeatable\n"
           "  --trace            print every instruction executed\n"
           "  -v, --verbose      say which engine runs the program (and why, when the\n"
           "                     jit engine cannot run generated code here)\n"
           "  --engine NAME      how the simulator runs the program: jit (the default),\n"
           "                     blocks, fast or general. All give the same results; jit\n"
           "                     compiles hot loops and blocks to host code (where the\n"
           "                     machine cannot run generated code: blocks), general\n"
           "                     is the reference. $TALVOR_ENGINE sets it when not given.\n"
           "  --help             show this text\n"
           "ADDR is a hexadecimal address or a symbol of a KV object (main, a variable).\n"
           "A program that spins where only a host or a device could release it stops the\n"
           "run as well. Exit status: 0 after a stop, 1 for a bad command line or file,\n"
           "2 when the program executed an undecodable word.\n";
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    SimOptions options;
    bool engine_given = false;
    auto fail = [&](const std::string& message) -> std::optional<SimOptions> {
        *error = message;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Takes the next argument as this option's value and advances i past it, so the loop does
        // not treat it as an option or a file. It returns false at the end of the list.
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string text;
        uint64_t number = 0;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--pir") {
            options.stop_on_pir = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--verbose" || arg == "-v") {
            options.verbose = true;
        } else if (arg == "--until" || arg == "--start") {
            if (!value(&text) || text.empty()) return fail(arg + " needs an address or a symbol");
            (arg == "--until" ? options.until : options.start) = text;
        } else if (arg == "--count") {
            // The count is decimal and must be at least 1.
            if (!value(&text) || !ParseNumber(text, 10, UINT64_MAX, &number) || number == 0) {
                return fail("--count needs a decimal instruction count above 0");
            }
            options.count = number;
        } else if (arg == "--engine") {
            std::string reason;
            if (!value(&text))
                return fail("--engine needs a name: " + std::string(EngineChoices()));
            const auto engine = ParseEngine(text, &reason);
            if (!engine) return fail("--engine: " + reason);
            options.engine = *engine;
            engine_given = true;
        } else if (arg == "--dump" || arg == "--floats") {
            MemoryRange range{};
            if (!value(&text) || !ParseRange(text, arg == "--floats", &range)) {
                return fail(arg + " needs ADDR:LEN, for example 1000:40 or buffer:40");
            }
            // --floats counts floats, so the length becomes bytes: "buffer:10" means 16 floats,
            // which is 64 bytes.
            if (range.floats) range.length *= 4;
            options.dumps.push_back(range);
        } else if (!arg.empty() && arg[0] == '-') {
            return fail("unknown option " + arg);
        } else if (!options.file.empty()) {
            return fail("only one program file, not " + arg);
        } else {
            options.file = arg;
        }
    }
    // --help may be given without a file.
    if (options.file.empty() && !options.help) return fail("no program file given");
    // The environment is read only when --engine was absent, and never for --help, so a bad
    // $TALVOR_ENGINE cannot block the usage text.
    if (!engine_given && !options.help) {
        std::string reason;
        const auto engine = EngineFromEnvironment(&reason);
        if (!engine) return fail(reason);
        options.engine = *engine;
    }
    return options;
}

bool ResolveAddress(const std::string& text, const std::map<std::string, uint32_t>& symbols,
                    uint32_t* address) {
    // A symbol wins over hexadecimal, so a symbol spelled like "abc" resolves to its value, not to
    // 0xABC. Symbol values are cut to 24 bits.
    if (auto found = symbols.find(text); found != symbols.end()) {
        *address = found->second & 0xFFFFFF;
        return true;
    }
    uint64_t number = 0;
    // Without a matching symbol, the text must be hexadecimal no greater than FFFFFF.
    if (!ParseNumber(text, 16, 0xFFFFFF, &number)) return false;
    *address = static_cast<uint32_t>(number);
    return true;
}

}  // namespace talvor::board::sim
