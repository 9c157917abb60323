// File and array names derived from the input file name, and the type texts.
#include "boardlib/formats/kv_formats.h"

namespace talvor::formats {
namespace {

// Start of the last path component: a "." in a directory name is no extension.
std::size_t file_part_start(std::string_view path) {
    const std::size_t slash = path.rfind('/');
    return slash == std::string_view::npos ? 0 : slash + 1;
}

}  // namespace

std::string replace_extension(std::string_view input_as_typed, std::string_view ext) {
    const std::size_t start = file_part_start(input_as_typed);
    const std::size_t dot = input_as_typed.find('.', start);
    std::string name(input_as_typed.substr(0, dot));
    name += ext;
    return name;
}

std::string source_name(std::string_view input_as_typed) {
    return replace_extension(input_as_typed, ".dsp");
}

std::string array_name(std::string_view input_as_typed) {
    return replace_extension(input_as_typed.substr(file_part_start(input_as_typed)), "_dsh");
}

const char* symbol_type_text(uint16_t type) {
    switch (type) {
        case kTypeConstant:
            return "CONS (0001)";
        case kTypeByte:
            return "BYTE (0002)";
        case kTypeWord:
            return "WORD (0004)";
        case kTypeLong:
            return "LONG (0008)";
        case kTypeDspf:
            return "DSPF (0010)";
        case kTypeIeee:
            return "IEEE (0020)";
        case kTypeFunction:
            return "FUNC (0040)";
        case kTypeLabel:
            return "GOTO (0080)";
        default:
            return "  NO TYPE  ";
    }
}

}  // namespace talvor::formats
