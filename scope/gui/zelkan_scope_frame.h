#pragma once
// The main window for the ZELKAN board: the generic frame with the board's
// hardware, channel and acquisition dialogs.

#include "scope/app/zelkan_scope_app.h"
#include "scope/gui/scope_frame.h"

namespace talvor::scope {

class ZelkanScopeFrame : public ScopeFrame {
    Q_OBJECT
  public:
    explicit ZelkanScopeFrame(ZelkanScopeApp& app);
    void HardwareDialog() override;
    void ChannelDialog() override;
    void AcquireDialog() override;
    ZelkanScopeApp& zelkan() { return zelkan_; }

  private:
    ZelkanScopeApp& zelkan_;
};

}  // namespace talvor::scope
