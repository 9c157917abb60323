/*
 * Turns a channel list such as "0,5,9-11" into positions in the recorded channel list. Each
 * comma-separated item is parsed into a first and a last number and checked against the range 0 to
 * 63. Each number in the item is then matched against `header.numbers` to find the columns
 * recorded for it. Every error message names the item or channel at fault.
 */
#include "rondel/export/channel_selection.h"

#include <algorithm>
#include <charconv>

namespace talvor::rondel {
namespace {

// The whole text must be a decimal int; trailing characters, overflow or empty text give nothing,
// so "3a" and "" are refused.
std::optional<int> Number(std::string_view text) {
    int value = 0;
    const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (ec != std::errc() || end != text.data() + text.size() || text.empty()) return std::nullopt;
    return value;
}

std::string Recorded(const AcquisitionHeader& header) {
    std::string list;
    for (int32_t n : header.numbers) {
        if (!list.empty()) list += ',';
        list += std::to_string(n);
    }
    return list;
}

}  // namespace

std::optional<std::vector<int>> SelectChannels(const AcquisitionHeader& header,
                                               std::string_view text, std::string* error) {
    std::vector<int> columns;
    if (text.empty()) {
        for (int c = 0; c < header.channels; ++c) columns.push_back(c);
        return columns;
    }
    std::vector<int> chosen;  // channel numbers, to refuse repeats
    while (true) {
        const size_t comma = text.find(',');
        const std::string_view item = text.substr(0, comma);
        const std::string quoted = std::string("'").append(item).append("'");
        // The search starts at index 1, so a leading minus stays part of the first number: "-3"
        // has no dash found and parses as -3, which the range check then refuses.
        const size_t dash = item.find('-', 1);
        const auto first = Number(item.substr(0, dash));
        const auto last = dash == std::string_view::npos ? first : Number(item.substr(dash + 1));
        if (!first || !last || *last < *first) {
            *error = quoted + " is not a channel number or a range like 2-5";
            return std::nullopt;
        }
        if (*first < 0 || *last > 63) {
            *error = quoted + ": A/D channels are 0 to 63";
            return std::nullopt;
        }
        for (int number = *first; number <= *last; ++number) {
            if (std::find(chosen.begin(), chosen.end(), number) != chosen.end()) {
                *error = "channel " + std::to_string(number) + " is selected twice";
                return std::nullopt;
            }
            chosen.push_back(number);
            const size_t before = columns.size();
            // Every column whose recorded number matches is added, so a channel recorded in more
            // than one column yields all of those columns.
            for (int c = 0; c < header.channels; ++c) {
                if (header.numbers[c] == number) columns.push_back(c);
            }
            if (columns.size() == before) {
                *error = "channel " + std::to_string(number) +
                         " was not recorded (recorded: " + Recorded(header) + ")";
                return std::nullopt;
            }
        }
        if (comma == std::string_view::npos) break;
        text.remove_prefix(comma + 1);
    }
    return columns;
}

}  // namespace talvor::rondel
