/*
 * Turns the finished image and symbol table into named output files held in memory, then writes
 * them out. BuildOutputs picks the files from the options and lays them out through the formats
 * library and ListingText. WriteOutputs writes them in that order and, when one fails, removes
 * what the call wrote so that no partial set is left.
 */
#include "assembler/outputs.h"

#include <filesystem>
#include <fstream>
#include <string_view>
#include <system_error>

#include "assembler/listing.h"

namespace talvor::assembler {
namespace {

std::vector<uint8_t> Bytes(std::string_view text) {
    return {text.begin(), text.end()};
}

bool Exists(const std::string& path) {
    std::error_code ec;
    // symlink_status makes a dangling link count as existing, so it is not removed after a failed
    // write.
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

// The source as lines, without line ends; what follows an end-of-text byte
// was never assembled.
std::vector<std::string> SourceLines(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        // The end-of-text byte 0x1A cuts its line short and ends the reading; a carriage return
        // before the newline is dropped.
        const std::size_t end = line.find('\x1a');
        const bool last = end != std::string::npos;
        if (last) line.resize(end);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(std::move(line));
        if (last) break;
    }
    return lines;
}

}  // namespace

std::string OutputName(const Options& options, std::string_view extension) {
    // Without a directory the input's own path is kept, so "src/prog.dsp" gives "src/prog.dsl".
    // With "-o out" only the file name is kept, giving "out/prog.dsl".
    if (options.output_dir.empty()) return formats::replace_extension(options.input, extension);
    const std::string file = std::filesystem::path(options.input).filename().string();
    return (std::filesystem::path(options.output_dir) / formats::replace_extension(file, extension))
        .string();
}

std::vector<OutputFile> BuildOutputs(const Options& options, std::span<const uint32_t> image_words,
                                     std::span<const formats::Symbol> symbols,
                                     std::span<const Origin> origins) {
    const std::string_view input = options.input;
    std::vector<OutputFile> files;
    if (options.hex_object) {
        files.push_back(
            {OutputName(options, ".dsh"), Bytes(formats::dsh_text(image_words, input))});
    } else {
        files.push_back({OutputName(options, ".dso"), formats::dso_bytes(image_words, symbols)});
    }
    // "--source-listing" writes the listing even without "/l", and takes its place when both are
    // given.
    if (options.source_listing) {
        const ListingSource source{SourceLines(options.input), origins};
        files.push_back(
            {OutputName(options, ".dsl"), Bytes(ListingText(image_words, input, &source))});
    } else if (options.listing) {
        files.push_back({OutputName(options, ".dsl"), Bytes(ListingText(image_words, input))});
    }
    if (options.dss) {
        files.push_back({OutputName(options, ".dss"), Bytes(formats::dss_text(symbols, input))});
    }
    if (options.dsa) {
        files.push_back({OutputName(options, ".dsa"), Bytes(formats::dsa_text(symbols, input))});
    }
    if (options.dsc) {
        files.push_back({OutputName(options, ".dsc"), Bytes(formats::dsc_text(symbols, input))});
    }
    return files;
}

std::optional<std::string> WriteOutputs(std::span<const OutputFile> files, std::ostream& console) {
    for (std::size_t i = 0; i < files.size(); ++i) {
        const OutputFile& file = files[i];
        console << "\t\t writing " << file.name << '\n';
        const bool existed = Exists(file.name);
        std::string error;
        if (!formats::write_file(file.name, std::span<const uint8_t>(file.bytes), &error)) {
            // Earlier files are removed even if they existed before the call, because this call
            // has already overwritten them.
            if (!existed) Remove(file.name);
            for (std::size_t j = 0; j < i; ++j) Remove(files[j].name);
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace talvor::assembler
