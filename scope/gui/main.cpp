// scope: records the ZELKAN board's channels and draws them as traces.
#include <QApplication>
#include <QTimer>
#include <cstdio>
#include <cstring>

#include "scope/app/command_line.h"
#include "scope/app/picture_request.h"
#include "scope/app/zelkan_scope_app.h"
#include "scope/gui/console_user_interface.h"
#include "scope/gui/qt_user_interface.h"
#include "scope/gui/zelkan_scope_frame.h"
#include "talvor_version.h"

namespace {

using namespace talvor::scope;

// Records for the asked time, saves the view and ends: 0 when the picture
// was written and nothing went wrong on the way.
int RunForPicture(QApplication& application, const std::vector<std::string>& arguments,
                  const PictureRequest& request) {
    // The console interface counts the messages shown, and that count decides the exit status
    // below.
    ConsoleUserInterface ui;
    ZelkanScopeApp app(ui);
    // If Start fails, the run ends with 1 before any window is made.
    if (!app.Start(arguments)) return 1;
    ZelkanScopeFrame frame(app);
    ViewOptions options;
    options.views = request.views;
    frame.SetViews(options, false);
    frame.resize(1200, 700);
    frame.show();
    // The zero-delay timer queues Run, so recording starts once the event loop is running.
    QTimer::singleShot(0, &frame, [&frame] { frame.Run(); });
    int status = 1;
    // Fires after the requested time; for example, 2.5 seconds becomes 2500 ms, and the int cast
    // drops any fraction of a millisecond.
    QTimer::singleShot(static_cast<int>(request.seconds * 1000), &frame, [&] {
        // Whether data arrived is checked before Stop, since Stop ends the recording.
        const bool recorded = app.running && frame.cycle().buffers() > 0;
        frame.Stop();
        if (!recorded) ui.Message("No data were recorded for the picture.");
        if (!frame.SavePictureTo(request.file)) {
            ui.Message("Could not save the picture " + request.file + ".");
        } else if (ui.messages == 0) {
            status = 0;
        }
        // Ends application.exec below; status is captured by reference, so the value set here is
        // returned.
        application.exit(status);
    });
    application.exec();
    return status;
}

}  // namespace

int main(int argc, char** argv) {
    // The version request is answered before any argument handling or Qt setup.
    if (talvor_version_requested(argc, argv, "scope")) return 0;
    std::vector<std::string> arguments(argv + 1, argv + argc);
    // Help is printed only when it is the only argument; otherwise the arguments go to normal
    // parsing.
    if (arguments.size() == 1 && (arguments[0] == "--help" || arguments[0] == "-h")) {
        std::printf(
            "Usage: scope [SETTINGS.ini]\n"
            "       scope [SETTINGS.ini] --picture FILE.png [--views LIST] [--seconds N]\n\n%s\n"
            "The board is reached through talvord (TALVOR_DEVICE_DIR names its "
            "directory).\n\n"
            "  --picture FILE.png  record for N seconds (--seconds, 2 when not given),\n"
            "                      save the view as a PNG picture and end; works with\n"
            "                      QT_QPA_PLATFORM=offscreen\n"
            "  --views LIST        the added views to show in the picture, separated by\n"
            "                      commas: axes, measurements, cursors, spectrum, trigger\n"
            "  --version           the kit's version\n",
            kUsageText);
        return 0;
    }
    // Picture options are split off before QApplication is created, so a bad option exits with 1
    // without starting Qt.
    const SplitArguments split = SplitPictureArguments(arguments);
    if (!split.error.empty()) {
        std::fprintf(stderr, "scope: %s\n", split.error.c_str());
        return 1;
    }
    QApplication application(argc, argv);
    // Picture mode gets the arguments without picture options; the normal run below passes all
    // arguments to Start.
    if (split.picture) return RunForPicture(application, split.rest, *split.picture);
    QtUserInterface ui;
    ZelkanScopeApp app(ui);
    // After Start fails, the arguments are parsed again to tell a usage request (exit 0) from an
    // error (exit 1).
    if (!app.Start(arguments)) {
        return ParseCommandLine(arguments).kind == CommandLine::kUsage ? 0 : 1;
    }
    ZelkanScopeFrame frame(app);
    // Messages shown from here on get the frame as their parent window.
    ui.set_parent(&frame);
    frame.show();
    if (app.settings().auto_run) {
        // Queued, so the window is shown before recording starts.
        QTimer::singleShot(0, &frame, [&frame] { frame.Run(); });
    }
    return application.exec();
}
