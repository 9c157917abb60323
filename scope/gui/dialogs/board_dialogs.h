/*
 * Declares the board dialogs. Each one keeps private working values that its widgets edit, and
 * only accept() copies them into the board or general settings. The widget pointers are public,
 * and the jp60() and current() accessors expose the working jumper and channel.
 */
#pragma once
// The ZELKAN board's dialogs: hardware (port and timing jumper), channels,
// and acquisition (rate, filter, board options).

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <array>
#include <string>

#include "scope/app/zelkan_scope_app.h"
#include "scope/gui/dialogs/dialog_base.h"

namespace talvor::scope {

class ZelkanScopeFrame;

class HardwareDialog : public ScopeDialog {
    Q_OBJECT
  public:
    // The rate range that HardwareDialog::accept() enforces, with a 0.01 margin.
    static constexpr float kLowestRate = 2440.81f;
    static constexpr float kHighestRate = 138888.89f;

    explicit HardwareDialog(ZelkanScopeFrame& frame);
    void accept() override;

    QLineEdit* port_edit = nullptr;
    QLineEdit* rate_edit = nullptr;
    QLabel* ticks_label = nullptr;
    // bits[b] shows bit b of the timing jumper.
    std::array<QCheckBox*, 12> bits{};
    int jp60() const { return jp60_; }

  private:
    void FromBits();
    void FromRate();
    void ShowJumper();
    // The app that owns the board settings and the timing calls.
    ZelkanScopeApp& zelkan_;
    int port_;
    // Jumper value from 0 to 4095. The timing tick count is this plus 2.
    int jp60_;
    float rate_;
};

class ChannelDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit ChannelDialog(ZelkanScopeFrame& frame);
    void accept() override;

    QLineEdit* current_edit = nullptr;
    QCheckBox* active = nullptr;
    QLineEdit* title_edit = nullptr;
    QListWidget* list = nullptr;
    QLabel* count = nullptr;
    QLabel* rate = nullptr;
    int current() const { return current_; }

  private:
    void SetCurrent(int number);
    void Refresh();
    int ActiveCount() const;
    ZelkanScopeApp& zelkan_;
    // A nonzero entry marks that slot's channel as active.
    std::array<int32_t, kChannelSlots> active_{};
    std::array<std::string, kChannelSlots> titles_{};
    // Always kept within 0..kChannelSlots - 1 by SetCurrent.
    int current_ = 0;
};

class AcquireDialog : public ScopeDialog {
    Q_OBJECT
  public:
    explicit AcquireDialog(ZelkanScopeFrame& frame);
    void accept() override;

    QCheckBox* system_status = nullptr;
    QCheckBox* normalize = nullptr;
    QCheckBox* overflow = nullptr;
    QLineEdit* coeff_edit = nullptr;
    QLineEdit* scale_edit = nullptr;
    QLineEdit* rate_edit = nullptr;
    QLineEdit* ncount_edit = nullptr;
    QLabel* channels = nullptr;

  private:
    ZelkanScopeApp& zelkan_;
    float coeff_;
    float scale_;
    float rate_;
    // Oversampling count, which decides the sampling rate together with the channel count.
    int ncount_;
};

}  // namespace talvor::scope
