// scope: records the ZELKAN board's channels and draws them as traces.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "scope/app/command_line.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/gui/qt_user_interface.h"
#include "scope/gui/zelkan_scope_frame.h"
#include "talvor_version.h"

int main(int argc, char** argv) {
    if (talvor_version_requested(argc, argv, "scope")) return 0;
    using namespace talvor::scope;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::printf(
            "Usage: scope [SETTINGS.ini]\n\n%s\n"
            "The board is reached through talvord (TALVOR_DEVICE_DIR names its "
            "directory).\n",
            kUsageText);
        return 0;
    }
    QApplication application(argc, argv);
    QtUserInterface ui;
    ZelkanScopeApp app(ui);
    if (!app.Start(arguments)) {
        return ParseCommandLine(arguments).kind == CommandLine::kUsage ? 0 : 1;
    }
    ZelkanScopeFrame frame(app);
    ui.set_parent(&frame);
    frame.show();
    if (app.settings().auto_run) {
        QTimer::singleShot(0, &frame, [&frame] { frame.Run(); });
    }
    return application.exec();
}
