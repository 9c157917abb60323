#pragma once
// A cycle host with no window: it remembers the timer interval the cycle
// asks for, so a test can drive the cycle's ticks itself.

#include <chrono>

#include "scope/app/acquisition_cycle.h"

namespace talvor::scope::testing {

class TickingHost : public CycleHost {
  public:
    bool StartTimer(int interval_ms) override {
        interval = std::chrono::milliseconds(interval_ms);
        return true;
    }
    void StopTimer() override {}
    void DrawNewData() override {}
    void UpdateTitle() override {}
    std::chrono::milliseconds interval{20};
};

}  // namespace talvor::scope::testing
