#pragma once
// The console screen as a model: 80 x 50 cells of a character (a code page
// 437 byte) and an attribute (low nibble foreground, high nibble background).
// Back ends render it; nothing here knows about terminals.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::console {

inline constexpr int kColumns = 80;
inline constexpr int kRows = 50;

struct Cell {
    uint8_t character = ' ';
    uint8_t attribute = 7;
    bool operator==(const Cell&) const = default;
};

// A saved rectangle of cells, put back with Screen::restore.
struct SavedRegion {
    int row = 0, column = 0, rows = 0, columns = 0;
    std::vector<Cell> cells;
};

class Screen {
  public:
    Screen() : cells_(kRows * kColumns) {}

    // Writes text from (row, column) in one attribute; cut at the right edge.
    void write(int row, int column, std::string_view text, uint8_t attribute);
    // Writes text padded with blanks (or cut) to exactly width columns.
    void write_padded(int row, int column, std::string_view text, int width, uint8_t attribute);
    void put(int row, int column, Cell cell);
    void fill(Cell cell);

    SavedRegion save(int row, int column, int rows, int columns) const;
    void restore(const SavedRegion& region);

    const Cell& at(int row, int column) const { return cells_[row * kColumns + column]; }
    // The characters of one row (columns from..from+count), for tests and logs.
    std::string text(int row, int from = 0, int count = kColumns) const;

    bool cursor_visible = false;
    int cursor_row = 0, cursor_column = 0;
    std::string title;

    bool operator==(const Screen&) const = default;

  private:
    static bool inside(int row, int column) {
        return row >= 0 && row < kRows && column >= 0 && column < kColumns;
    }
    std::vector<Cell> cells_;
};

}  // namespace talvor::console
