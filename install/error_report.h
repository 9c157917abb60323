#pragma once
// How hookup and unhook report a failed step: the message, the error code
// and the system's text, then advice for the errors users meet most.
#include <cstdint>
#include <string>

namespace talvor::install {

class ServiceManager;

enum class Program { Hookup, Unhook };

// Prints "\n<message>.  Error #<code>\n\n<system text>\n" and the advice.
void report_failure(Program program, const std::string& message, uint32_t code,
                    const ServiceManager* manager, const std::string& service = "Talvor");

}  // namespace talvor::install
