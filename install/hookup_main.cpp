// hookup: installs the Talvor driver as a service with its port parameters
// and starts it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>

#include "install/driver_binary.h"
#include "install/error_report.h"
#include "install/service_manager.h"
#include "platform/service_parameters.h"
#include "platform/service_paths.h"
#include "talvor_version.h"

namespace {

using namespace talvor::install;

constexpr uint32_t kHighestPort = 0x3E0;
const std::string kService = "Talvor";

void print_usage() {
    std::printf("\nUsage: hookup baseio [basesel] \n\n");
    std::printf("       Baseio is the base IO port address");
    std::printf(" set on the TALVOR board dip switch.\n");
    std::printf("       Basesel is the CPU selection port set on");
    std::printf(" the PELMOR board 2nd dip switch.\n\n");
    std::printf("       Dip switch defaults are 0x280 for baseio");
    std::printf(" and 0x2A0 for basesel.\n");
    std::printf("       Basesel is only valid for PELMOR boards.\n\n");
    std::printf("A typical command line is:\n\n");
    std::printf("       > hookup 0x280\n");
}

void print_help() {
    print_usage();
    std::printf(
        "\nInstalls the driver talvord as the service \"Talvor DSP Device Driver\",\n"
        "started at every boot, writes its ports to its parameters file and starts it.\n"
        "talvord is taken from the current directory, else from hookup's own directory.\n"
        "With systemd running, the service is the unit Talvor.service; otherwise (or\n"
        "with $TALVOR_ROOT set, which keeps everything under that root) it is started\n"
        "in the background and registered in the configuration directory.\n"
        "$TALVOR_SERVICE_MANAGER=systemd|direct picks the service manager.\n"
        "Remove it with unhook. Exit status 0 when installed and started, else 1.\n");
}

// A port written as "0x" and hexadecimal digits; above 0x3E0 when too long.
bool parse_port(const char* text, uint32_t* value) {
    if (std::strncmp(text, "0x", 2) != 0 || text[2] == '\0') return false;
    uint64_t parsed = 0;
    for (const char* at = text + 2; *at != '\0'; ++at) {
        if (!std::isxdigit(static_cast<unsigned char>(*at))) return false;
        int digit = std::isdigit(static_cast<unsigned char>(*at))
                        ? *at - '0'
                        : std::tolower(static_cast<unsigned char>(*at)) - 'a' + 10;
        parsed = std::min<uint64_t>(parsed * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFu);
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

int fatal(const std::string& message, uint32_t code, const ServiceManager* manager) {
    report_failure(Program::Hookup, message, code, manager, kService);
    return 1;
}

}  // namespace

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "hookup")) return 0;
    if (talvor_unknown_long_option(argc, argv, "hookup")) return 1;
    std::printf("\nTALVOR Kernel Mode Driver Installation Program\n");
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_help();
        return 0;
    }
    if (argc < 2 || argc > 3) {
        print_usage();
        return 1;
    }
    uint32_t base_io = 0;
    uint32_t base_sel = 0;
    if (!parse_port(argv[1], &base_io) || (argc == 3 && !parse_port(argv[2], &base_sel))) {
        // Ports are written in hexadecimal with the 0x prefix.
        print_usage();
        return 1;
    }
    if (base_io > kHighestPort) {
        std::printf("\nBaseIO address must be between 0x000 and 0x3E0\n");
        return 1;
    }
    if (argc == 3) {
        if (base_sel > kHighestPort) {
            std::printf("\nBaseSel address must be between 0x000 and 0x3E0\n");
            return 1;
        }
    } else {
        base_sel = base_io;
    }

    uint32_t error = 0;
    auto manager = open_service_manager(&error);
    if (!manager) return fatal("Could not create service manager", error, nullptr);

    ServiceConfig config;
    config.name = kService;
    config.binary = find_driver_binary();
    config.parameters = manager->parameters_path(kService);
    if (config.binary.empty()) {
        return fatal("Could not create device driver service", kErrorFileNotFound, manager.get());
    }
    if (uint32_t code = manager->create(config)) {
        return fatal("Could not create device driver service", code, manager.get());
    }

    std::string parameters_dir = config.parameters.substr(0, config.parameters.rfind('/'));
    if (!talvor::platform::make_directories(parameters_dir)) {
        return fatal("Failed to create parameter key", kErrorAccessDenied, manager.get());
    }
    if (!talvor::platform::write_port_parameters(config.parameters, base_io, base_sel, nullptr)) {
        std::printf("Failed writing parameter key values to registry\n");
    }

    std::string event_dir = manager->event_source_directory();
    if (!talvor::platform::make_directories(event_dir)) {
        return fatal("Failed creating Event Log Key", kErrorAccessDenied, manager.get());
    }
    {
        std::ofstream source(event_dir + "/" + kService);
        source << "EventMessageFile=" << config.binary << "\nTypesSupported=7\n";
        source.close();
        if (!source) std::printf("Failed writing event log key values to registry\n");
    }

    std::printf("\n%s driver has been successfully installed.\n", kService.c_str());
    std::fflush(stdout);
    if (uint32_t code = manager->start(kService)) {
        return fatal("Failed to start TALVOR device driver service", code, manager.get());
    }
    std::printf("\n%s driver was started using port address 0x%X.\n", kService.c_str(), base_io);
    return 0;
}
