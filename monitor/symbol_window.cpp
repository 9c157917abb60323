// The symbol window: the loaded table by value, scrolled with the arrow keys.
#include <cstdio>

#include "monitor/monitor_state.h"
#include "monitor/popups.h"
#include "platform/console/keys.h"

namespace talvor::monitor {
namespace {

constexpr long kShown = 37;
constexpr long kPage = 37;

// Every body line is drawn on each call, so rows past the table's end are blanked instead of
// keeping the previous position's text.
void draw_entries(Monitor& m, const Window& window, long first) {
    const auto& entries = m.symbols.entries();
    draw_body_line(m.screen, window, 0, "", window.body_attribute);
    char line[96];
    for (long i = 0; i < kShown; ++i) {
        long index = first + i;
        if (index < static_cast<long>(entries.size())) {
            const Symbol& entry = entries[static_cast<size_t>(index)];
            // Names are cut to 31 characters, so the line stays inside the buffer.
            std::snprintf(line, sizeof line, "      0x%08lX:   %-31.31s",
                          static_cast<unsigned long>(entry.value), entry.name.c_str());
        } else {
            line[0] = '\0';
        }
        draw_body_line(m.screen, window, static_cast<int>(1 + i), line, window.body_attribute);
    }
    draw_body_line(m.screen, window, static_cast<int>(1 + kShown), "", window.body_attribute);
}

}  // namespace

void symbol_window(Monitor& m) {
    if (m.symbols.empty()) {
        error_box(m, "No symbol table loaded");
        return;
    }
    using namespace console::keys;
    Window window = symbol_window_record();
    auto saved = save_under(m.screen, window);
    draw_title(m.screen, window, true);
    const long count = static_cast<long>(m.symbols.entries().size());
    long first = 0;
    for (;;) {
        draw_entries(m, window, first);
        int key = console::read_folded_key(m.console);
        if (key == kHome) {
            first = 0;
        } else if (key == kUp) {
            if (first > 0) --first;
        } else if (key == kDown) {
            // Down can move on until the last entry is the top row, not only until the window is
            // full.
            if (first + 1 < count) ++first;
        } else if (key == kEnd) {
            // With 50 entries End starts at 13; a table of kShown or fewer entries starts at 0.
            first = count > kShown ? count - kShown : 0;
        } else if (key == kPageUp) {
            first = first > kPage ? first - kPage : 0;
        } else if (key == kPageDown) {
            // A page that would start past the last entry is not taken.
            if (first + kPage < count) first += kPage;
        } else if (key != kF2) {
            break;
        }
    }
    m.screen.restore(saved);
}

}  // namespace talvor::monitor
