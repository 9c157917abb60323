// unhook: stops the Talvor driver service if it runs and removes it.
#include <cstdio>
#include <cstring>
#include <string>

#include "install/error_report.h"
#include "install/service_manager.h"
#include "talvor_version.h"

namespace {

using namespace talvor::install;

// Passed to every service manager call and printed in messages, e.g. "Talvor driver has been
// stopped."
const std::string kService = "Talvor";

void print_usage() {
    std::printf("This function removes the TALVOR driver.\n");
    std::printf("  Usage: unhook [y]\n");
    std::printf("         if no command line 'y' is found, ");
    std::printf("an interactive prompt is given\n\n");
}

}  // namespace

// Exit status 0 when the service is removed, when the answer is no, or when no answer comes. It is
// 1 when the manager or the service cannot be opened, when removal fails, or for an unknown long
// option.
int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "unhook")) return 0;
    if (talvor_unknown_long_option(argc, argv, "unhook")) return 1;
    if (argc == 2 && (std::strcmp(argv[1], "--help") == 0 || std::strcmp(argv[1], "-h") == 0)) {
        print_usage();
        std::printf(
            "Stops the Talvor driver service if it runs and removes its registration\n"
            "and parameters; its event log stays. Exit status 0 when removed or when\n"
            "the answer is no, else 1.\n");
        return 0;
    }
    int answer = 0;
    if (argc == 2) {
        // Only the first character counts, so "y", "Yes" and "yes" all remove. The cast keeps
        // characters above 127 from becoming negative.
        answer = static_cast<unsigned char>(argv[1][0]);
    } else {
        print_usage();
        std::printf("Do you want to remove the TALVOR driver? (y or n):  ");
        std::fflush(stdout);
        // Reads one character; for input "n\n" that is 'n'.
        answer = std::getchar();
        if (answer == EOF) {
            std::printf("\nNo answer was given: nothing was removed.\n");
            return 0;
        }
    }
    if (answer != 'y' && answer != 'Y') return 0;

    uint32_t error = 0;
    auto manager = open_service_manager(&error);
    if (!manager) {
        report_failure(Program::Unhook, "Could not create service manager", error, nullptr,
                       kService);
        return 1;
    }
    if (uint32_t code = manager->open(kService)) {
        report_failure(Program::Unhook, "Could not open device driver service", code, manager.get(),
                       kService);
        return 1;
    }
    bool running = false;
    // A failed query or a failed stop is reported but does not stop the removal below. Stop is
    // tried only when the query succeeds and reports the service running.
    if (uint32_t code = manager->query(kService, &running)) {
        report_failure(Program::Unhook, "Could not query device driver status", code, manager.get(),
                       kService);
    } else if (running) {
        if (uint32_t stop = manager->stop(kService)) {
            report_failure(Program::Unhook, "Could not stop device driver", stop, manager.get(),
                           kService);
        } else {
            std::printf("\n%s driver has been stopped.\n", kService.c_str());
        }
    }
    // Only a failed removal ends with status 1 after the service was opened.
    if (uint32_t code = manager->remove(kService)) {
        report_failure(Program::Unhook, "Could not delete device driver", code, manager.get(),
                       kService);
        return 1;
    }
    std::printf("\n%s driver has been successfully removed.\n", kService.c_str());
    return 0;
}
