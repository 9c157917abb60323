#pragma once
// The block at the right end of the command line that changes colour while
// the monitor waits for the DSP or clears memory.
#include <cstdint>

#include "platform/console/screen.h"

namespace talvor::monitor {

class BusyIndicator {
  public:
    // Counts one call; every period + 1 calls the block takes the next colour.
    // Period 0 blanks the cell and starts a new series.
    void advance(console::Screen& screen, int period);

  private:
    int count_ = 0;
    uint8_t colour_ = 10;
};

}  // namespace talvor::monitor
