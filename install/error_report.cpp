/*
 * Prints why an installer step failed: the message, the numeric code and the system's text for
 * that code. Four pairs of program and code then get a fixed advice paragraph, and any other pair
 * gets none. Output is flushed at the end, so the report appears before anything the installer
 * prints or runs next.
 */
#include "install/error_report.h"

#include <cstdio>

#include "install/service_manager.h"
#include "install/system_text.h"

namespace talvor::install {

void report_failure(Program program, const std::string& message, uint32_t code,
                    const ServiceManager* manager, const std::string& service) {
    std::printf("\n%s.  Error #%u\n\n%s\n", message.c_str(), code, system_error_text(code).c_str());
    // Only hookup gets this advice for a service that already exists; unhook with the same code
    // prints no note.
    if (program == Program::Hookup && code == kErrorServiceExists) {
        std::printf("\tNote: Use unhook.exe to clear out\n");
        std::printf("\tthe previous version and try again.\n");
    } else if (program == Program::Hookup && code == kErrorNoSystemResources) {
        std::printf("\tThis error most likely indicates that the Talvor\n");
        std::printf("\tdevice driver could not start because another\n");
        std::printf("\tdevice was using the requested port addresses.\n");
        std::printf("\t\n");
        std::printf("\tOnce the conflict is resolved, you can start\n");
        std::printf("\tthe Talvor device driver by typing:\n");
        std::printf("\tnet start talvor\n");
        std::printf("\t\n");
        std::printf("\tPlease examine the System Log in the EventViewer\n");
        std::printf("\tfor more details on the resource conflict.  To\n");
        std::printf("\taccess the EventViewer, type eventvwr at the\n");
        std::printf("\tCommandPrompt or select Programs > Administrative\n");
        std::printf("\tTools > EventViewer from the Start menu.\n");
        // With no manager, only the generic advice is printed. With one, the command a user can
        // type here comes from the manager's start_command for this service.
        if (manager != nullptr) {
            // The same advice in this machine's words.
            std::printf("\t\n\tOn this machine: start it with %s\n",
                        manager->start_command(service).c_str());
            std::printf("\tand read the driver's events with talvord --events.\n");
        }
    } else if (program == Program::Unhook && code == kErrorInvalidServiceControl) {
        std::printf("\tThis error most likely indicates that the %s\n", service.c_str());
        std::printf("\tdevice driver could not be stopped because it\n");
        std::printf("\twas not currently running.  Removal continues.\n");
    } else if (program == Program::Unhook && code == kErrorServiceDoesNotExist) {
        std::printf("\tThe %s device driver must be installed before\n", service.c_str());
        std::printf("\tit can be removed.  Use hookup.exe to install it.\n");
    }
    // The report goes through stdout, which may be buffered when it is not a terminal.
    std::fflush(stdout);
}

}  // namespace talvor::install
