/*
 * Gives the generic scope frame the ZELKAN board's three dialogs. Each dialog runs modally on this
 * frame. On acceptance, the channel dialog applies the settings and the other two refresh the
 * title.
 */
#include "scope/gui/zelkan_scope_frame.h"

#include "scope/gui/dialogs/board_dialogs.h"
#include "scope/gui/plot_widget.h"

namespace talvor::scope {

ZelkanScopeFrame::ZelkanScopeFrame(ZelkanScopeApp& app) : ScopeFrame(app), zelkan_(app) {}

void ZelkanScopeFrame::HardwareDialog() {
    // Returning while a run is active means the dialog never opens during acquisition.
    if (app().running) return;
    talvor::scope::HardwareDialog dialog(*this);
    if (dialog.exec() == QDialog::Accepted) UpdateTitle();
}

void ZelkanScopeFrame::ChannelDialog() {
    if (app().running) return;
    talvor::scope::ChannelDialog dialog(*this);
    if (dialog.exec() == QDialog::Accepted) ApplySettings();
}

void ZelkanScopeFrame::AcquireDialog() {
    if (app().running) return;
    talvor::scope::AcquireDialog dialog(*this);
    if (dialog.exec() == QDialog::Accepted) UpdateTitle();
}

}  // namespace talvor::scope
