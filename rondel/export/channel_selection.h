#pragma once
// Which recorded channels an export writes, chosen by A/D channel number.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "rondel/export/header_reader.h"

namespace talvor::rondel {

// The columns (positions in the recorded channel list) that `text` selects:
// A/D channel numbers and ranges, e.g. "0,5,9-11", in the order given. An
// empty text selects every recorded channel in recorded order. Nothing,
// with the reason, for a number not recorded, a repeat, or bad text.
std::optional<std::vector<int>> SelectChannels(const AcquisitionHeader& header,
                                               std::string_view text, std::string* error);

}  // namespace talvor::rondel
