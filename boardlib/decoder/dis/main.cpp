// talvor-dis: decodes DSP instruction words given in hexadecimal, or every
// word of the records of ".dso" files, in the assembler listing's layout.
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "kv_image.h"
#include "listing.h"
#include "talvor_version.h"

namespace {

constexpr const char* kUsage =
    "usage: talvor-dis [--address HEX] WORD...\n"
    "       talvor-dis --dso FILE [--dso FILE...]\n"
    "\n"
    "Decodes 32-bit DSP instruction words into algebraic assembly text, one line\n"
    "per word: \"  ADDRESS:[WORD] text\". A word that is no instruction has an\n"
    "empty text.\n"
    "\n"
    "  WORD           a word in hexadecimal, 1 to 8 digits, with or without 0x\n"
    "  --address HEX  DSP byte address of the first WORD (default 0); each\n"
    "                 following word is 4 bytes further\n"
    "  --dso FILE     list every record of the KV image at the start of FILE\n"
    "  -h, --help     show this help and exit\n"
    "\n"
    "Exit status 0 on success, 1 on bad arguments or an unreadable or damaged file.\n";

// Files larger than this are not objects the assembler can have written.
constexpr long kMaxFileSize = 16L << 20;

// Accepts 1 to 8 hex digits after an optional 0x, so the value never overflows 32 bits; '0x' alone
// keeps its prefix and fails on the 'x'. Example: '0x1F' gives 31.
std::optional<uint32_t> ParseHex(std::string_view text) {
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) {
        text.remove_prefix(2);
    }
    if (text.empty() || text.size() > 8) return std::nullopt;
    uint32_t value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') {
            digit = c - '0';
        } else if (c >= 'a' && c <= 'f') {
            digit = c - 'a' + 10;
        } else if (c >= 'A' && c <= 'F') {
            digit = c - 'A' + 10;
        } else {
            return std::nullopt;
        }
        value = value << 4 | static_cast<uint32_t>(digit);
    }
    return value;
}

// Reads in 64 KiB chunks and gives up once the total passes kMaxFileSize (16 MiB); ferror tells a
// read failure from end of file. Every failure prints its own message, so callers only return.
bool ReadFile(const std::string& name, std::vector<uint8_t>& bytes) {
    std::FILE* file = std::fopen(name.c_str(), "rb");
    if (file == nullptr) {
        std::fprintf(stderr, "talvor-dis: cannot open %s: %s\n", name.c_str(),
                     std::strerror(errno));
        return false;
    }
    bytes.clear();
    uint8_t chunk[65536];
    std::size_t n;
    while ((n = std::fread(chunk, 1, sizeof chunk, file)) > 0) {
        bytes.insert(bytes.end(), chunk, chunk + n);
        // The check follows the insert, so up to one chunk past the limit is held before giving
        // up.
        if (bytes.size() > static_cast<std::size_t>(kMaxFileSize)) {
            std::fprintf(stderr, "talvor-dis: %s: file too large for an object\n", name.c_str());
            std::fclose(file);
            return false;
        }
    }
    const bool failed = std::ferror(file) != 0;
    std::fclose(file);
    if (failed) std::fprintf(stderr, "talvor-dis: cannot read %s\n", name.c_str());
    return !failed;
}

// Records read before a fault are still listed; stdout is flushed first so the error follows the
// listing when both streams share a terminal.
bool ListObject(const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!ReadFile(name, bytes)) return false;
    const talvor::dis::KvImage image = talvor::dis::ParseKvImage(bytes);
    for (const talvor::dis::KvRecord& record : image.records) {
        talvor::dis::WriteRecord(stdout, record);
    }
    if (!image.error.empty()) {
        std::fflush(stdout);
        std::fprintf(stderr, "talvor-dis: %s: %s\n", name.c_str(), image.error.c_str());
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "talvor-dis")) return 0;
    std::vector<uint32_t> words;
    std::vector<std::string> objects;
    uint32_t address = 0;
    for (int i = 1; i < argc; ++i) {
        const std::string_view arg = argv[i];
        if (arg == "-h" || arg == "--help") {
            std::fputs(kUsage, stdout);
            return 0;
        }
        // Both options take the next argument; the last --address wins and applies to all words,
        // because the words are printed only after every argument is read.
        if (arg == "--address" || arg == "--dso") {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "talvor-dis: %s needs a value\n%s", argv[i], kUsage);
                return 1;
            }
            const char* value = argv[++i];
            if (arg == "--dso") {
                // --dso files are only collected here; nothing is read until all arguments have
                // passed.
                objects.emplace_back(value);
                continue;
            }
            const std::optional<uint32_t> parsed = ParseHex(value);
            if (!parsed) {
                std::fprintf(stderr, "talvor-dis: bad address '%s'\n", value);
                return 1;
            }
            address = *parsed;
            continue;
        }
        // A lone '-' is not an option and falls through to the hex parser, which rejects it.
        if (arg.size() > 1 && arg[0] == '-') {
            std::fprintf(stderr, "talvor-dis: unknown option '%s'\n%s", argv[i], kUsage);
            return 1;
        }
        const std::optional<uint32_t> word = ParseHex(arg);
        if (!word) {
            std::fprintf(stderr, "talvor-dis: not a hexadecimal word: '%s'\n", argv[i]);
            return 1;
        }
        words.push_back(*word);
    }
    // With neither words nor files, usage goes to stderr and the status is 1.
    if (words.empty() && objects.empty()) {
        std::fputs(kUsage, stderr);
        return 1;
    }
    // Words given on the command line are listed before any object file.
    for (uint32_t word : words) {
        talvor::dis::WriteWordLine(stdout, address, word);
        address += 4;
    }
    bool ok = true;
    // ListObject runs before the &&, so a failed file does not stop the remaining ones from being
    // listed.
    for (const std::string& name : objects) ok = ListObject(name) && ok;
    return ok ? 0 : 1;
}
