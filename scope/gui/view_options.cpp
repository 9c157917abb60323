/*
 * Reads and writes the chosen views and the single-shot flag in the user-scope QSettings store for
 * organisation "talvor" and application "scope". Both functions name the same store and keys, so a
 * save is read back by the next load. Any key that is missing loads as false.
 */
#include "scope/gui/view_options.h"

#include <QSettings>

namespace talvor::scope {
ViewOptions LoadViewOptions() {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "talvor", "scope");
    ViewOptions o;
    o.views.axes = s.value("view/axes", false).toBool();
    o.views.measurements = s.value("view/measurements", false).toBool();
    o.views.spectrum = s.value("view/spectrum", false).toBool();
    o.views.cursors = s.value("view/cursors", false).toBool();
    o.views.trigger_mark = s.value("view/trigger_mark", false).toBool();
    o.single_shot = s.value("acquire/single_shot", false).toBool();
    return o;
}

void SaveViewOptions(const ViewOptions& o) {
    QSettings s(QSettings::NativeFormat, QSettings::UserScope, "talvor", "scope");
    s.setValue("view/axes", o.views.axes);
    s.setValue("view/measurements", o.views.measurements);
    s.setValue("view/spectrum", o.views.spectrum);
    s.setValue("view/cursors", o.views.cursors);
    s.setValue("view/trigger_mark", o.views.trigger_mark);
    // The values reach the native store when `s` is destroyed at the end of the function, since
    // QSettings syncs on destruction.
    s.setValue("acquire/single_shot", o.single_shot);
}

}  // namespace talvor::scope
