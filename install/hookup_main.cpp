// hookup: installs the Talvor driver as a service with its port parameters
// and starts it.
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "install/driver_binary.h"
#include "install/error_report.h"
#include "install/file_write.h"
#include "install/service_accounts.h"
#include "install/service_manager.h"
#include "install/system_text.h"
#include "platform/service_parameters.h"
#include "platform/service_paths.h"
#include "talvor_version.h"

namespace {

using namespace talvor::install;

// Highest base address accepted for either port. parse_port saturates overlong values at
// 0xFFFFFFFF, which this limit then rejects instead of letting them wrap.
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
        "The driver is the talvord installed beside hookup (never one in the current\n"
        "directory), or the one named with --driver. A start that fails leaves nothing\n"
        "installed.\n"
        "With systemd running, the service is the unit Talvor.service, run as its own\n"
        "unprivileged user; otherwise (or with $TALVOR_ROOT set, which keeps everything\n"
        "under that root) it is started in the background and registered in the\n"
        "configuration directory.\n"
        "$TALVOR_SERVICE_MANAGER=systemd|direct picks the service manager.\n"
        "\nOptions, before the ports:\n"
        "  --driver PATH      the talvord to install (default: the one beside hookup)\n"
        "  --group NAME       members of this group may use the board (default talvor,\n"
        "                     created when missing; none under a private $TALVOR_ROOT)\n"
        "  --no-group         no device group: only the service's own user and root\n"
        "  --user NAME        without systemd, run as root: the service gives root up\n"
        "                     and serves as NAME (default talvord, created when missing)\n"
        "  --backend ports    drive a real board through the machine's I/O ports\n"
        "  --print-unit       print the systemd unit hookup would install, and exit\n"
        "Remove it with unhook. Exit status 0 when installed and started, else 1.\n");
}

// Options set the fields, every argument not starting with -- is kept in ports in order, and error
// holds the first problem found.
struct Command {
    std::string driver;
    // An empty group, left by --no-group, means no device group at all.
    std::string group = "talvor";
    std::string user = "talvord";
    // Set by an explicit --group or --no-group so make_config applies the choice even under a
    // private root.
    bool group_given = false;
    bool real_ports = false;
    bool print_unit = false;
    bool help = false;
    std::vector<std::string> ports;
    std::string error;
};

Command parse_command(int argc, char** argv) {
    Command command;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        // Takes the next argument as the option's value and moves i past it. At the end of argv it
        // records the error and yields an empty string, and the loop's break then stops parsing.
        auto value = [&](const char* what) {
            if (i + 1 < argc) return std::string(argv[++i]);
            command.error = arg + " needs " + what;
            return std::string();
        };
        if (arg == "--help" || arg == "-h") {
            command.help = true;
        } else if (arg == "--print-unit") {
            command.print_unit = true;
        } else if (arg == "--driver") {
            command.driver = value("the path of talvord");
        } else if (arg == "--group") {
            command.group = value("a group name");
            command.group_given = true;
            // Validated only when a value was actually read, so a missing value is reported as
            // such and not as a bad name.
            if (command.error.empty() && !talvor::install::valid_account_name(command.group)) {
                command.error = "--group " + command.group + ": not a valid group name";
            }
        } else if (arg == "--user") {
            command.user = value("a user name");
            if (command.error.empty() && !talvor::install::valid_account_name(command.user)) {
                command.error = "--user " + command.user + ": not a valid user name";
            }
        } else if (arg == "--no-group") {
            command.group.clear();
            command.group_given = true;
        } else if (arg == "--backend") {
            std::string backend = value("sim or ports");
            if (backend == "ports") {
                command.real_ports = true;
            } else if (backend != "sim" && command.error.empty()) {
                command.error = "--backend takes sim or ports";
            }
        } else if (arg.rfind("--", 0) == 0) {
            command.error = "unknown option " + arg;
        } else {
            command.ports.push_back(arg);
        }
        // Stops at the first error so later arguments cannot replace its message.
        if (!command.error.empty()) break;
    }
    return command;
}

// A port written as "0x" and hexadecimal digits; above 0x3E0 when too long.
bool parse_port(const char* text, uint32_t* value) {
    // Requires the lower-case 0x prefix and at least one digit, so "0X280", "280" and "0x" are all
    // rejected.
    if (std::strncmp(text, "0x", 2) != 0 || text[2] == '\0') return false;
    uint64_t parsed = 0;
    for (const char* at = text + 2; *at != '\0'; ++at) {
        if (!std::isxdigit(static_cast<unsigned char>(*at))) return false;
        // '0'-'9' give their value directly; letters are folded to lower case, so 'A' and 'a' both
        // give 10.
        int digit = std::isdigit(static_cast<unsigned char>(*at))
                        ? *at - '0'
                        : std::tolower(static_cast<unsigned char>(*at)) - 'a' + 10;
        // Example: "0x280" accumulates 2, 0x28, 0x280. A value like 0x1000000000 stops at
        // 0xFFFFFFFF instead of overflowing, and main's range check then rejects it.
        parsed = std::min<uint64_t>(parsed * 16 + static_cast<uint64_t>(digit), 0xFFFFFFFFu);
    }
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// Returns 1 so callers can hand the result straight back as main's exit status.
int fatal(const std::string& message, uint32_t code, const ServiceManager* manager) {
    report_failure(Program::Hookup, message, code, manager, kService);
    return 1;
}

// Takes back a registration whose later steps failed, so the user is not
// left to run unhook for a service that never ran.
void roll_back(ServiceManager& manager, const std::string& event_source) {
    // The result of remove picks the message. The event source is unlinked only when the caller
    // passes a path, which main does only for an entry this run created.
    uint32_t removed = manager.remove(kService);
    if (!event_source.empty()) unlink(event_source.c_str());
    if (removed == 0) {
        std::printf("\nThe %s driver service was removed again: nothing is left installed.\n",
                    kService.c_str());
    } else {
        std::printf("\nThe %s driver service could not be removed again (error #%u): run unhook.\n",
                    kService.c_str(), removed);
    }
    std::fflush(stdout);
}

// find_driver_binary leaves binary empty on failure with the reason in problem, and both callers
// check for that.
ServiceConfig make_config(const Command& command, bool private_root, std::string* problem) {
    ServiceConfig config;
    config.name = kService;
    config.binary = find_driver_binary(command.driver, problem);
    config.parameters = talvor::platform::parameters_path(kService);
    config.real_ports = command.real_ports;
    // A private root is one user's: no group unless one is asked for.
    if (command.group_given || !private_root) config.group = command.group;
    return config;
}

}  // namespace

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "hookup")) return 0;
    Command command = parse_command(argc, argv);
    // --print-unit is handled before the banner so stdout holds only the unit text, with no ports
    // needed and no service manager opened. With an error or --help it falls through to the normal
    // paths.
    if (command.print_unit && command.error.empty() && !command.help) {
        std::string problem;
        ServiceConfig config =
            make_config(command, !talvor::platform::service_root().empty(), &problem);
        if (config.binary.empty()) {
            std::fprintf(stderr, "hookup: %s\n", problem.c_str());
            return 1;
        }
        std::fputs(unit_file_text(config).c_str(), stdout);
        return 0;
    }
    std::printf("\nTALVOR Kernel Mode Driver Installation Program\n");
    if (command.help) {
        print_help();
        return 0;
    }
    if (!command.error.empty()) {
        std::printf("\nhookup: %s\n", command.error.c_str());
        print_usage();
        return 1;
    }
    // Only one or two positional ports are allowed; zero or three print the usage.
    if (command.ports.size() < 1 || command.ports.size() > 2) {
        print_usage();
        return 1;
    }
    uint32_t base_io = 0;
    uint32_t base_sel = 0;
    if (!parse_port(command.ports[0].c_str(), &base_io) ||
        (command.ports.size() == 2 && !parse_port(command.ports[1].c_str(), &base_sel))) {
        // Ports are written in hexadecimal with the 0x prefix.
        print_usage();
        return 1;
    }
    // Checked after parsing: 0x3E0 passes, while 0x3E1 or a saturated value fails.
    if (base_io > kHighestPort) {
        std::printf("\nBaseIO address must be between 0x000 and 0x3E0\n");
        return 1;
    }
    if (command.ports.size() == 2) {
        if (base_sel > kHighestPort) {
            std::printf("\nBaseSel address must be between 0x000 and 0x3E0\n");
            return 1;
        }
    } else {
        // With one port, basesel copies baseio, so "hookup 0x280" writes 0x280 for both.
        base_sel = base_io;
    }

    uint32_t error = 0;
    auto manager = open_service_manager(&error);
    // No manager is passed, so the report gives no machine-specific advice.
    if (!manager) return fatal("Could not create service manager", error, nullptr);

    std::string problem;
    ServiceConfig config =
        make_config(command, !talvor::platform::service_root().empty(), &problem);
    if (config.binary.empty()) {
        std::printf("\nhookup: %s\n", problem.c_str());
        // A missing driver is reported as file-not-found, 2, after printing its reason.
        return fatal("Could not create device driver service", kErrorFileNotFound, manager.get());
    }
    // Accounts are made before create, so a failure here leaves no registration to take back.
    if (!config.group.empty()) {
        if (uint32_t code = ensure_group(config.group, &problem)) {
            std::printf("\nhookup: %s\n", problem.c_str());
            return fatal("Could not create device driver service", code, manager.get());
        }
    }
    // Under systemd the unit gives the service its own user; otherwise a
    // service started by root drops to this one once it serves.
    if (manager->kind() == "direct" && geteuid() == 0) {
        config.user = command.user;
        if (uint32_t code = ensure_user(config.user, &problem)) {
            std::printf("\nhookup: %s\n", problem.c_str());
            return fatal("Could not create device driver service", code, manager.get());
        }
    }
    // create answers 1073 when the service is registered already; nothing needs rolling back at
    // this point.
    if (uint32_t code = manager->create(config)) {
        return fatal("Could not create device driver service", code, manager.get());
    }

    // From here on a failure takes the registration back.
    std::string parameters_dir = config.parameters.substr(0, config.parameters.rfind('/'));
    if (!talvor::platform::make_directories(parameters_dir)) {
        // make_directories' errno is translated so that a full or read-only disk is reported as
        // such.
        uint32_t code = win32_error_from_errno(errno);
        // The result of fatal is dropped because the rollback has to run before returning.
        fatal("Failed to create parameter key", code, manager.get());
        roll_back(*manager, "");
        return 1;
    }
    if (!talvor::platform::write_port_parameters(config.parameters, base_io, base_sel, nullptr)) {
        // A service started without its ports would run on the defaults.
        uint32_t code = win32_error_from_errno(errno);
        std::printf("Failed writing parameter key values to registry\n");
        fatal("Failed to create parameter key", code, manager.get());
        roll_back(*manager, "");
        return 1;
    }

    std::string event_dir = manager->event_source_directory();
    if (!talvor::platform::make_directories(event_dir)) {
        uint32_t code = win32_error_from_errno(errno);
        fatal("Failed creating Event Log Key", code, manager.get());
        roll_back(*manager, "");
        return 1;
    }
    std::string event_source = event_dir + "/" + kService;
    // Checked before writing so a rollback deletes only an event source this run created.
    const bool had_event_source = access(event_source.c_str(), F_OK) == 0;
    // The non-exclusive write replaces an existing entry. A failure here is only printed and does
    // not stop the installation.
    if (write_file(event_source, "EventMessageFile=" + config.binary + "\nTypesSupported=7\n", 0644,
                   false) != 0) {
        std::printf("Failed writing event log key values to registry\n");
    }

    // start waits until the service serves or fails. On failure the manager may hold the driver's
    // own text in start_failure_text.
    if (uint32_t code = manager->start(kService)) {
        // The registration is taken back below, so the advice to start it by
        // hand does not apply: no manager for the machine-specific line.
        fatal("Failed to start TALVOR device driver service", code, nullptr);
        if (!manager->start_failure_text().empty()) {
            std::printf("\ttalvord: %s\n", manager->start_failure_text().c_str());
        }
        // An event source that existed before this run is kept.
        roll_back(*manager, had_event_source ? "" : event_source);
        // 1450 is the failed port claim, hence the hint to free the ports first.
        if (code == kErrorNoSystemResources) {
            std::printf(
                "\tOnce the ports are free, run hookup again; talvord --events\n"
                "\tshows the driver's events.\n");
        }
        return 1;
    }
    std::printf("\n%s driver has been successfully installed.\n", kService.c_str());
    // Only base_io is printed, in upper-case hex without leading zeros, for example 0x280.
    std::printf("\n%s driver was started using port address 0x%X.\n", kService.c_str(), base_io);
    if (!config.group.empty()) {
        std::printf(
            "\nMembers of the group %s may use the board (sudo usermod -aG %s USER,\n"
            "then log in again).\n",
            config.group.c_str(), config.group.c_str());
    }
    return 0;
}
