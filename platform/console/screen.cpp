/*
 * Keeps the cell grid. Every write goes through put, which drops cells outside the 80 x 50 grid,
 * so text running off an edge is cut, not wrapped. save copies a rectangle row by row and fills
 * off-screen parts with default cells. restore writes the cells back in the same order, so a
 * region hanging over an edge still round-trips.
 */
#include "platform/console/screen.h"

#include <string>

namespace talvor::console {

void Screen::put(int row, int column, Cell cell) {
    if (inside(row, column)) cells_[row * kColumns + column] = cell;
}

void Screen::write(int row, int column, std::string_view text, uint8_t attribute) {
    for (size_t i = 0; i < text.size(); ++i) {
        put(row, column + static_cast<int>(i), Cell{static_cast<uint8_t>(text[i]), attribute});
    }
}

void Screen::write_padded(int row, int column, std::string_view text, int width,
                          uint8_t attribute) {
    for (int i = 0; i < width; ++i) {
        // Past the end of the text, blanks fill out the width: "AB" with width 4 becomes "AB" and
        // two blanks.
        uint8_t c = i < static_cast<int>(text.size()) ? static_cast<uint8_t>(text[i]) : ' ';
        put(row, column + i, Cell{c, attribute});
    }
}

void Screen::fill(Cell cell) {
    for (auto& c : cells_) c = cell;
}

SavedRegion Screen::save(int row, int column, int rows, int columns) const {
    SavedRegion region{row, column, rows, columns, {}};
    for (int r = row; r < row + rows; ++r) {
        for (int c = column; c < column + columns; ++c) {
            region.cells.push_back(inside(r, c) ? at(r, c) : Cell{});
        }
    }
    return region;
}

void Screen::restore(const SavedRegion& region) {
    size_t i = 0;
    for (int r = region.row; r < region.row + region.rows; ++r) {
        for (int c = region.column; c < region.column + region.columns; ++c) {
            // Stops early when the region holds fewer cells than rows times columns.
            if (i < region.cells.size()) put(r, c, region.cells[i++]);
        }
    }
}

std::string Screen::text(int row, int from, int count) const {
    std::string line;
    // Only the column is clipped; the row must lie in 0 to 49, since at does no check.
    for (int c = from; c < from + count && c < kColumns; ++c) {
        line.push_back(static_cast<char>(at(row, c).character));
    }
    return line;
}

}  // namespace talvor::console
