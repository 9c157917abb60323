#pragma once
// The measurements beside the plot: one row per trace on screen with its
// figures over the visible samples.

#include <QTableWidget>

#include "scope/app/scope_app.h"

namespace talvor::scope {

class PlotWidget;

class MeasurementsPanel : public QTableWidget {
    Q_OBJECT
  public:
    MeasurementsPanel(ScopeApp& app, const PlotWidget& plot, QWidget* parent = nullptr);
    // Measures the traces on screen over the visible window.
    void Refresh();
    QSize sizeHint() const override;

  private:
    ScopeApp& app_;
    const PlotWidget& plot_;
};

}  // namespace talvor::scope
