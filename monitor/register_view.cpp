// The register window: the registers, accumulators and flags the stub saved
// at the last stop, shown only while the program is stopped.
#include <cstdio>

#include "monitor/monitor_state.h"
#include "monitor/views.h"
#include "talvor.h"

namespace talvor::monitor {
namespace {

// Indices into save_area: r1 to r22 use 0 to 21, accumulators a0 to a3 use 22 to 25, CAU flags 26
// to 29 and DAU flags 30 to 33, which is the last of the kSaveWords entries.
constexpr int kFirstAccumulator = 22, kFirstCauFlag = 26, kFirstDauFlag = 30;

// Rows 0 to 3 have four fields, the fourth taking r19 to r22. Rows 4 and 5 have three, so the
// fourth argument passed to them is ignored.
const char* const kRegisterRows[6] = {
    "         r1 %s    r7 %s   r13 %s   r19 %s         ",
    "         r2 %s    r8 %s   r14 %s   r20 %s         ",
    "         r3 %s    r9 %s   r15 %s   r21 %s  (****) ",
    "         r4 %s   r10 %s   r16 %s   r22 %s  (ivtp) ",
    "         r5 %s   r11 %s   r17 %s                       ",
    "         r6 %s   r12 %s   r18 %s                       ",
};

// Register n is read from save_area[n-1] and masked to 24 bits; for example, r7 comes from index
// 6.
std::string register_text(const Monitor& m, int number, bool shown) {
    if (!shown) return "0x******";
    char text[16];
    std::snprintf(text, sizeof text, "0x%06lX",
                  static_cast<unsigned long>(m.save_area[number - 1] & 0xFFFFFF));
    return text;
}

// Accumulator n is read at index 22+n (a0 at 22, a3 at 25) and shown both as a DSP float and as
// raw hex.
std::string accumulator_text(const Monitor& m, int number, bool shown) {
    if (!shown) return "************* (0x********)";
    uint32_t word = m.save_area[kFirstAccumulator + number];
    char text[48];
    std::snprintf(text, sizeof text, "%-13s (0x%08lX)", TALVOR_DspfToA(&word),
                  static_cast<unsigned long>(word));
    return text;
}

// A nonzero flag word shows the upper-case letter and a zero one the lower-case letter, so a clear
// N flag shows as n.
char flag_letter(const Monitor& m, int index, char letter) {
    return m.save_area[index] != 0 ? letter : static_cast<char>(letter - 'A' + 'a');
}

}  // namespace

void draw_register_window(Monitor& m) {
    // The save area is filled only when wait_for_stop sees the stub stop, so in reset or running
    // every value shows as asterisks.
    bool shown = m.run_state == RunState::stopped;
    char title[120];
    // The stop address is shown in both states; after halt or a program load it is 0.
    unsigned long stop = m.stop_address & 0xFFFFFF;
    if (shown) {
        std::snprintf(
            title, sizeof title, "%-46s CAU(%c%c%c%c) DAU(%c%c%c%c) (0x%06lX)", "Registers",
            flag_letter(m, kFirstCauFlag, 'N'), flag_letter(m, kFirstCauFlag + 1, 'Z'),
            flag_letter(m, kFirstCauFlag + 2, 'V'), flag_letter(m, kFirstCauFlag + 3, 'C'),
            flag_letter(m, kFirstDauFlag, 'N'), flag_letter(m, kFirstDauFlag + 1, 'Z'),
            flag_letter(m, kFirstDauFlag + 2, 'V'), flag_letter(m, kFirstDauFlag + 3, 'U'), stop);
    } else {
        std::snprintf(title, sizeof title, "%-46s CAU(****) DAU(****) (0x%06lX)", "Registers",
                      stop);
    }
    // The title line is always drawn in the inactive colour.
    m.screen.write_padded(m.registers.title_row, m.registers.title_column, title, m.registers.width,
                          m.registers.inactive_attribute);

    char line[160];
    // Register numbers go down the rows and across in steps of 6; for example, row 2 shows r3, r9,
    // r15 and r21.
    for (int row = 0; row < 6; ++row) {
        int first = row + 1;
        std::string r4 = row < 4 ? register_text(m, first + 18, shown) : "";
        std::snprintf(line, sizeof line, kRegisterRows[row], register_text(m, first, shown).c_str(),
                      register_text(m, first + 6, shown).c_str(),
                      register_text(m, first + 12, shown).c_str(), r4.c_str());
        draw_body_line(m.screen, m.registers, row, line, m.registers.body_attribute);
    }
    // Body row 6 is a blank separator. Rows 7 and 8 show a0 with a2, then a1 with a3.
    draw_body_line(m.screen, m.registers, 6, "", m.registers.body_attribute);
    for (int row = 0; row < 2; ++row) {
        std::snprintf(line, sizeof line, "      a%d %s      a%d %s                      ", row,
                      accumulator_text(m, row, shown).c_str(), row + 2,
                      accumulator_text(m, row + 2, shown).c_str());
        draw_body_line(m.screen, m.registers, 7 + row, line, m.registers.body_attribute);
    }
}

}  // namespace talvor::monitor
