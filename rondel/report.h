#pragma once
// RONDEL.RPT: the settings as read and the items derived from them.

#include <string>

#include "rondel/derived.h"
#include "rondel/settings.h"

namespace talvor::rondel {

inline constexpr char kReportFile[] = "RONDEL.RPT";

// The report's text, every line without trailing blanks.
std::string BuildReport(const Settings& settings, const Derived& derived);

}  // namespace talvor::rondel
