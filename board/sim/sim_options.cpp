#include "board/sim/sim_options.h"

#include <cstdlib>

namespace talvor::board::sim {
namespace {

bool ParseNumber(const std::string& text, int base, uint64_t limit, uint64_t* value) {
    if (text.empty() || text[0] == '-') return false;
    char* end = nullptr;
    errno = 0;
    const unsigned long long parsed = std::strtoull(text.c_str(), &end, base);
    if (*end != '\0' || errno != 0 || parsed > limit) return false;
    *value = parsed;
    return true;
}

// "ADDR:LEN", both hexadecimal.
bool ParseRange(const std::string& text, bool floats, MemoryRange* range) {
    const size_t colon = text.find(':');
    if (colon == std::string::npos) return false;
    uint64_t address = 0;
    uint64_t length = 0;
    if (!ParseNumber(text.substr(0, colon), 16, 0xFFFFFF, &address) ||
        !ParseNumber(text.substr(colon + 1), 16, 0x1000000, &length) || length == 0) {
        return false;
    }
    *range = MemoryRange{static_cast<uint32_t>(address), static_cast<uint32_t>(length), floats};
    return true;
}

}  // namespace

const char* SimUsage() {
    return "usage: talvor-sim [options] FILE\n"
           "Runs a DSP program on a modelled TALVOR processor, without a service or a board.\n"
           "FILE is a KV object (.dso) or a fully located COFF executable; it runs from\n"
           "address 0 (or --start) until a stop below, then the registers are printed.\n"
           "  --until ADDR       stop when the word at ADDR (hex) is next to execute\n"
           "  --count N          stop after N instructions (default 100000000)\n"
           "  --pir              stop when the program writes PIR\n"
           "  --start ADDR       start at ADDR (hex) instead of 0\n"
           "  --dump ADDR:LEN    print LEN bytes of memory from ADDR (both hex); repeatable\n"
           "  --floats ADDR:N    print N DSP floats from ADDR (both hex); repeatable\n"
           "  --trace            print every instruction executed\n"
           "  --help             show this text\n"
           "A program that spins where only a host or a device could release it stops the\n"
           "run as well. Exit status: 0 after a stop, 1 for a bad command line or file,\n"
           "2 when the program executed an undecodable word.\n";
}

std::optional<SimOptions> ParseSimOptions(const std::vector<std::string>& args,
                                          std::string* error) {
    SimOptions options;
    auto fail = [&](const std::string& message) -> std::optional<SimOptions> {
        *error = message;
        return std::nullopt;
    };
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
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
        } else if (arg == "--until" || arg == "--start") {
            if (!value(&text) || !ParseNumber(text, 16, 0xFFFFFF, &number)) {
                return fail(arg + " needs a hexadecimal DSP address up to FFFFFF");
            }
            (arg == "--until" ? options.until : options.start) = static_cast<uint32_t>(number);
        } else if (arg == "--count") {
            if (!value(&text) || !ParseNumber(text, 10, UINT64_MAX, &number) || number == 0) {
                return fail("--count needs a decimal instruction count above 0");
            }
            options.count = number;
        } else if (arg == "--dump" || arg == "--floats") {
            MemoryRange range{};
            if (!value(&text) || !ParseRange(text, arg == "--floats", &range)) {
                return fail(arg + " needs ADDR:LEN in hexadecimal, for example 1000:40");
            }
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
    if (options.file.empty() && !options.help) return fail("no program file given");
    return options;
}

}  // namespace talvor::board::sim
