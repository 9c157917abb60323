#include <string>

#include "install/service_manager.h"

namespace talvor::install {
namespace {

std::string quoted(const std::string& arg) {
    if (arg.find_first_of(" \t\"\\") == std::string::npos) return arg;
    std::string text = "\"";
    for (char c : arg) {
        if (c == '"' || c == '\\') text += '\\';
        text += c;
    }
    return text + "\"";
}

}  // namespace

std::string unit_file_text(const ServiceConfig& config) {
    return "# The " + config.display_name +
           " service, written by hookup.\n"
           "[Unit]\n"
           "Description=" +
           config.display_name +
           "\n"
           "\n"
           "[Service]\n"
           "Type=notify\n"
           "NotifyAccess=main\n"
           "ExecStart=" +
           quoted(config.binary) + " --parameters " + quoted(config.parameters) +
           "\n"
           "KillSignal=SIGTERM\n"
           "TimeoutStopSec=10\n"
           "\n"
           "[Install]\n"
           "WantedBy=multi-user.target\n";
}

}  // namespace talvor::install
