/*
 * Curses back end for the Console interface. begin_screen sets up curses, extra key bindings and
 * colour pairs; present repaints only the cells that differ from the last painted copy, or shows a
 * notice while the terminal is under 80 x 50. get_key and key_pending pull curses codes through
 * read_keys, which translates them into getch-style bytes queued in pending_. SIGINT, SIGTERM and
 * SIGHUP only record the signal and write to a self-pipe that wakes poll; handle_signal_if_any
 * then ends curses and re-raises the signal. Exit and terminate hooks also end curses, so those
 * ways out give the terminal back too.
 */
#include "platform/console/terminal_console.h"

#include <curses.h>
#include <fcntl.h>
#include <langinfo.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <clocale>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

#include "platform/console/glyphs.h"
#include "platform/console/key_translation.h"
#include "platform/console/keys.h"

namespace talvor::console {
namespace {

// Process-wide by nature: signal handlers and exit hooks have no object to
// reach, so they go through these.
int signal_pipe[2] = {-1, -1};
// Written only by on_signal and acted on later by handle_signal_if_any, outside signal context.
volatile std::sig_atomic_t pending_signal = 0;
// Kept apart from each object's active_ so the exit hooks can reach it; restore_terminal clears it
// before endwin, so endwin runs once.
bool curses_active = false;

void on_signal(int number) {
    pending_signal = number;
    // write is async-signal-safe; the byte wakes a poll waiting in read_keys. If pipe2 failed the
    // fd is -1 and only the flag is set.
    if (signal_pipe[1] >= 0) {
        char byte = 1;
        [[maybe_unused]] auto written = write(signal_pipe[1], &byte, 1);
    }
}

void restore_terminal() {
    if (curses_active) {
        curses_active = false;
        endwin();
    }
}

void install_exit_hooks() {
    static bool installed = false;
    if (installed) return;
    installed = true;
    // Non-blocking, so neither the handler's write nor the drain loop can block.
    if (pipe2(signal_pipe, O_CLOEXEC | O_NONBLOCK) != 0) signal_pipe[0] = signal_pipe[1] = -1;
    struct sigaction action {};
    action.sa_handler = on_signal;
    sigemptyset(&action.sa_mask);
    for (int number : {SIGINT, SIGTERM, SIGHUP}) sigaction(number, &action, nullptr);
    std::atexit(restore_terminal);
    // Static so the capture-free lambda can reach the earlier handler; it gives the terminal back,
    // chains to that handler, then aborts.
    static std::terminate_handler previous = std::set_terminate([] {
        restore_terminal();
        if (previous) previous();
        std::abort();
    });
}

// Console colour bits are blue, green, red; curses numbers them red, green, blue.
short curses_colour(int console_colour) {
    int low = console_colour & 7;
    // Swaps bits 0 and 2, keeps bit 1 and the intensity bit 3: console 1 gives 4, console 6 gives
    // 3, console 12 gives 9.
    int swapped = ((low & 1) << 2) | (low & 2) | ((low & 4) >> 2);
    return static_cast<short>(swapped | (console_colour & 8));
}

// Attribute 7, the console's normal text, is curses pair 0 (the terminal's
// own colours); every other attribute has a pair of its own.
short pair_for(uint8_t attribute, bool bright) {
    // With 16 colours the attribute byte itself is the pair number, XOR 7 so that attribute 7
    // lands on pair 0; for example 0x1F gives pair 0x18.
    if (bright) return static_cast<short>(attribute ^ 0x07);
    int fg = attribute & 7, bg = (attribute >> 4) & 7;
    // Intensity bits are dropped here; paint_changes adds bold for a bright foreground. For
    // example 0x1F gives bg 1, fg 7, 15 ^ 7 = 8.
    return static_cast<short>((bg * 8 + fg) ^ 0x07);
}

}  // namespace

TerminalConsole::TerminalConsole() {
    install_exit_hooks();
}

TerminalConsole::~TerminalConsole() {
    end_screen();
}

void TerminalConsole::begin_screen() {
    if (active_) return;
    std::setlocale(LC_ALL, "");
    utf8_ = std::strcmp(nl_langinfo(CODESET), "UTF-8") == 0;
    // newterm, unlike initscr, lets a missing terminal be reported plainly.
    if (newterm(nullptr, stdout, stdin) == nullptr) {
        const char* term = std::getenv("TERM");
        std::fprintf(stderr, "ERROR: no usable terminal (TERM=%s); varnel needs one of 80 x 50\n",
                     term ? term : "unset");
        std::exit(1);
    }
    // Marked active as soon as curses exists, so the exit hooks call endwin from here on.
    curses_active = active_ = true;
    // cbreak, not raw: Ctrl+C still raises SIGINT, which gives the terminal back.
    cbreak();
    noecho();
    nonl();
    keypad(stdscr, TRUE);
    // getch now returns ERR at once; read_keys does its waiting in poll, where a signal byte can
    // wake it.
    nodelay(stdscr, TRUE);
    // A short delay, so a lone Esc is reported quickly instead of being held as the start of a
    // sequence.
    set_escdelay(25);
    curs_set(0);
    // Sequences xterm-like terminals send that some descriptions leave out.
    define_key("\033[1;5D", kBoundKeyBase + keys::kScanCtrlLeft);
    define_key("\033[1;5C", kBoundKeyBase + keys::kScanCtrlRight);
    define_key("\033[5;5~", kBoundKeyBase + keys::kScanCtrlPageUp);
    define_key("\033[6;5~", kBoundKeyBase + keys::kScanCtrlPageDown);
    // These map onto the ordinary curses codes that translate_curses_key already handles.
    define_key("\033[1~", KEY_HOME);
    define_key("\033[4~", KEY_END);
    if (has_colors()) {
        start_color();
        // Sixteen colours need 16 x 16 = 256 pairs; otherwise 8 x 8 pairs are set up and bold
        // stands in for intensity.
        bright_colours_ = COLORS >= 16 && COLOR_PAIRS >= 256;
        int colours = bright_colours_ ? 16 : 8;
        for (int attribute = 0; attribute < colours * colours; ++attribute) {
            int fg = attribute % colours, bg = attribute / colours;
            auto value = static_cast<uint8_t>(bg << 4 | fg);
            short pair = pair_for(value, bright_colours_);
            // Pair 0 is skipped, so it keeps the terminal's own colours for attribute 7.
            if (pair != 0) init_pair(pair, curses_colour(fg), curses_colour(bg));
        }
    }
    if (!screen_.title.empty()) {
        // The xterm title sequence, sent only when a title was set.
        std::printf("\033]2;%s\007", screen_.title.c_str());
        std::fflush(stdout);
    }
    // The fresh curses screen is blank, so every cell must be painted once.
    shown_valid_ = false;
    present();
}

void TerminalConsole::end_screen() {
    if (!active_) return;
    active_ = false;
    restore_terminal();
}

bool TerminalConsole::too_small() const {
    return LINES < kRows || COLS < kColumns;
}

void TerminalConsole::show_too_small() {
    if (!resize_asked_) {
        // xterm's window-size request; terminals that cannot resize ignore it.
        resize_asked_ = true;
        // Sent once per object: xterm's request to resize to 50 rows by 80 columns.
        std::fputs("\033[8;50;80t", stdout);
        std::fflush(stdout);
    }
    erase();
    char line[160];
    std::snprintf(line, sizeof line, "This program needs a terminal of at least 80 x 50;");
    mvaddnstr(0, 0, line, COLS);
    std::snprintf(line, sizeof line, "this one is %d x %d. Enlarge it to go on (F3 quits).", COLS,
                  LINES);
    mvaddnstr(1, 0, line, COLS);
    refresh();
    // Forces a full repaint over the notice once the terminal is big enough again.
    shown_valid_ = false;
}

void TerminalConsole::paint_changes() {
    for (int row = 0; row < kRows; ++row) {
        for (int column = 0; column < kColumns; ++column) {
            const Cell& cell = screen_.at(row, column);
            // Only changed cells are drawn; with shown_valid_ false every cell is drawn.
            if (shown_valid_ && shown_.at(row, column) == cell) continue;
            // Without 16 colours, bold carries the foreground intensity bit.
            attr_t extra = (!bright_colours_ && (cell.attribute & 8)) ? A_BOLD : A_NORMAL;
            attrset(COLOR_PAIR(pair_for(cell.attribute, bright_colours_)) | extra);
            mvaddstr(row, column, glyph_text(cell.character, utf8_).c_str());
        }
    }
    shown_ = screen_;
    shown_valid_ = true;
    refresh();
}

void TerminalConsole::present() {
    if (!active_) return;
    // key_pending uses this time to throttle repaints during busy loops.
    last_present_ = std::chrono::steady_clock::now();
    if (too_small()) {
        show_too_small();
        return;
    }
    paint_changes();
}

void TerminalConsole::handle_signal_if_any() {
    if (pending_signal == 0) return;
    int number = pending_signal;
    char drain[16];
    // Empties the pipe so old bytes do not wake poll again; the non-blocking read stops when it is
    // empty.
    while (signal_pipe[0] >= 0 && read(signal_pipe[0], drain, sizeof drain) > 0) {
    }
    end_screen();
    // With the default action restored, the raised signal does what it would have done, after the
    // terminal has been given back.
    std::signal(number, SIG_DFL);
    std::raise(number);
}

void TerminalConsole::read_keys(bool wait) {
    for (;;) {
        handle_signal_if_any();
        int code = getch();
        if (code == KEY_RESIZE) {
            // Everything is painted again at the new size.
            shown_valid_ = false;
            erase();
            present();
            continue;
        }
        if (code != ERR) {
            std::string bytes = translate_curses_key(code);
            // While the screen cannot be shown, only F3 (quit) gets through.
            if (too_small() && bytes != keys::extended(keys::kScanF3)) bytes.clear();
            pending_.insert(pending_.end(), bytes.begin(), bytes.end());
            // When waiting, codes that translate to nothing are dropped and reading goes on.
            if (!pending_.empty() || !wait) return;
            continue;
        }
        if (!wait) return;
        pollfd fds[2] = {{STDIN_FILENO, POLLIN, 0}, {signal_pipe[0], POLLIN, 0}};
        // Blocks until input or a signal byte arrives; with no pipe only stdin is watched.
        poll(fds, signal_pipe[0] >= 0 ? 2 : 1, -1);
    }
}

int TerminalConsole::get_key() {
    // The screen is shown before waiting, so the user sees what the key answers.
    present();
    while (pending_.empty()) read_keys(true);
    auto byte = static_cast<unsigned char>(pending_.front());
    pending_.pop_front();
    return byte;
}

bool TerminalConsole::key_pending() {
    if (!pending_.empty()) return true;
    // Busy loops poll here; keep the screen (busy indicator) moving.
    if (std::chrono::steady_clock::now() - last_present_ > std::chrono::milliseconds(50)) {
        present();
    }
    read_keys(false);
    return !pending_.empty();
}

void TerminalConsole::print(std::string_view text) {
    std::fwrite(text.data(), 1, text.size(), stdout);
    std::fflush(stdout);
}

int TerminalConsole::plain_key() {
    termios saved{};
    bool terminal = tcgetattr(STDIN_FILENO, &saved) == 0;
    if (terminal) {
        termios raw_mode = saved;
        // Without ICANON and ECHO one byte arrives unechoed and without Enter; VMIN 1, VTIME 0
        // makes read wait for it.
        raw_mode.c_lflag &= ~static_cast<tcflag_t>(ICANON | ECHO);
        raw_mode.c_cc[VMIN] = 1;
        raw_mode.c_cc[VTIME] = 0;
        tcsetattr(STDIN_FILENO, TCSANOW, &raw_mode);
    }
    unsigned char byte = 0;
    ssize_t got = read(STDIN_FILENO, &byte, 1);
    // The saved settings come back before any pending signal is acted on.
    if (terminal) tcsetattr(STDIN_FILENO, TCSANOW, &saved);
    handle_signal_if_any();
    // End of input or a read error counts as Escape.
    return got == 1 ? byte : keys::kEscape;
}

}  // namespace talvor::console
