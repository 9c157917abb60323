/*
 * Animates one cell at row 49, column 79: a call with period 0 blanks it, and otherwise, each time
 * count_ reaches period, a solid block is painted and colour_ steps from 1 to 15, then back to 1.
 */
#include "monitor/busy_indicator.h"

namespace talvor::monitor {

void BusyIndicator::advance(console::Screen& screen, int period) {
    if (period == 0) {
        screen.put(49, 79, console::Cell{' ', 0});
        count_ = 0;
        colour_ = 10;
        return;
    }
    if (count_ == period) {
        screen.put(49, 79, console::Cell{0xDB, colour_});
        count_ = 0;
        colour_ = colour_ >= 15 ? 1 : static_cast<uint8_t>(colour_ + 1);
    } else {
        ++count_;
    }
}

}  // namespace talvor::monitor
