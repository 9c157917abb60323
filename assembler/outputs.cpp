#include "assembler/outputs.h"

#include <filesystem>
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
    return std::filesystem::exists(std::filesystem::symlink_status(path, ec));
}

void Remove(const std::string& path) {
    std::error_code ec;
    std::filesystem::remove(path, ec);
}

}  // namespace

std::vector<OutputFile> BuildOutputs(const Options& options, std::span<const uint32_t> image_words,
                                     std::span<const formats::Symbol> symbols) {
    const std::string_view input = options.input;
    std::vector<OutputFile> files;
    if (options.hex_object) {
        files.push_back({formats::replace_extension(input, ".dsh"),
                         Bytes(formats::dsh_text(image_words, input))});
    } else {
        files.push_back(
            {formats::replace_extension(input, ".dso"), formats::dso_bytes(image_words, symbols)});
    }
    if (options.listing) {
        files.push_back(
            {formats::replace_extension(input, ".dsl"), Bytes(ListingText(image_words, input))});
    }
    if (options.dss) {
        files.push_back(
            {formats::replace_extension(input, ".dss"), Bytes(formats::dss_text(symbols, input))});
    }
    if (options.dsa) {
        files.push_back(
            {formats::replace_extension(input, ".dsa"), Bytes(formats::dsa_text(symbols, input))});
    }
    if (options.dsc) {
        files.push_back(
            {formats::replace_extension(input, ".dsc"), Bytes(formats::dsc_text(symbols, input))});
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
            if (!existed) Remove(file.name);
            for (std::size_t j = 0; j < i; ++j) Remove(files[j].name);
            return error;
        }
    }
    return std::nullopt;
}

}  // namespace talvor::assembler
