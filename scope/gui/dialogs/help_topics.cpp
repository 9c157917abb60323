// The help texts behind Help Contents and the dialogs' Help buttons.
#include "scope/gui/dialogs/help_dialogs.h"

namespace talvor::scope {

// Returns the ten topics in list order, each pairing a title id and a text id with its title and
// text. The titles are the keys that dialogs pass as their help topic. A title changed here must
// also change in the matching dialog constructor; otherwise FindHelpTopic misses it and the viewer
// shows the unknown topic. For example, GraphicsDialog passes "Display Dialog Overview", the ninth
// entry.
const std::vector<HelpTopic>& HelpTopics() {
    // As a function-local static, the table is built once on first use, in a thread-safe way, and
    // lives until the program ends. This keeps the pointers returned by FindHelpTopic valid.
    static const std::vector<HelpTopic> topics = {
        {403, 404, "Scope Overview",
         "Scope records the channels of the ZELKAN A/D board and draws them as traces that "
         "scroll from right to left, one trace per channel, the newest data at the right.\n\n"
         "Program>Run (Ctrl+R) starts recording, Program>Stop (Ctrl+S) stops it. While "
         "recording, the option dialogs are closed to you; stop first.\n\n"
         "The keys - and + (also < and >) make the traces smaller or larger. Page Up and Page "
         "Down show other channels, Home and End, Left and Right move along the trace history; "
         "with Ctrl, Page Up/Down scroll sideways and Home/End go to the first or last "
         "channels.\n\n"
         "At high sampling rates switch off View>Plot traces (Ctrl+P): the data are still "
         "recorded and written, only the drawing is left out."},
        {405, 406, "Ini File Syntax Overview",
         "Settings files hold statements \"Keyword = value\", one or more per line. A ';' starts "
         "a comment that runs to the end of the line. Values are names (ON, OFF, NONE, ...), "
         "decimal numbers, hexadecimal numbers written 0x1F, real numbers written 12.5 and "
         "strings in double quotes.\n\n"
         "Channels are listed as Channel 3 = \"TITLE\", optionally followed by Trigger = ON.\n\n"
         "Scope reads a file given on its command line or through Options>Read from ini file, "
         "and writes the current settings with Options>Write to ini file. When a value is "
         "wrong, OK goes on reading and keeps the old value; Cancel returns to the settings in "
         "force before the file was read."},
        {407, 408, "ZELKAN Board Overview",
         "The ZELKAN board converts up to 64 channels to 16-bit samples. The TALVOR DSP reads "
         "the converter many times for each sample (the oversampling count), filters the "
         "readings and fills two buffers in turn; scope takes each full buffer.\n\n"
         "The timing jumper JP60 sets the converter's tick count and with it the highest total "
         "rate of all channels together. The per-channel sampling rate is that total rate "
         "divided by the channels and by the oversampling count plus one."},
        {409, 410, "Hardware Dialog Overview",
         "BaseIO address is the port the board answers at.\n\nThe twelve check boxes are the "
         "bits of jumper JP60 as fitted on the board. The tick count is the jumper value plus 2, "
         "and the maximum aggregate rate is 10,000,000 divided by the ticks. You may also type "
         "a rate: scope picks the nearest tick count and shows the jumper bits to fit."},
        {411, 412, "Channel Dialog Overview",
         "Choose which of the 64 channels are recorded and give each a title of up to 11 "
         "characters. Back and Next step through the channel numbers; All and None switch "
         "every channel. The list shows the active channels; the rate below is the per-channel "
         "rate with this many channels. At least one channel must be active."},
        {413, 414, "Acquire Dialog Overview",
         "Samples/second is the rate per channel. Scope turns it into the oversampling count "
         "and shows the true rate for that count. Coefficient and Scale are the filter's "
         "feedback and input weights; with Normalize on, Scale is always 1 - Coefficient so the "
         "filter keeps the signal's level. SystemStatus off runs without the board. Overflow "
         "stops recording when the PC falls behind the board."},
        {415, 416, "Trigger Dialog Overview",
         "Record continuously writes every buffer. Amplitude writes a buffer when a sample of a "
         "watched channel moves the threshold or more away from the channel's DC offset, and "
         "goes on for the number of files to save. Mark the watched channels with On/Off, All On "
         "and All Off; Back and Next step through the active channels."},
        {417, 418, "Output File Dialog Overview",
         "Data files hold a number of buffers each. None writes nothing; One writes SCOPE.OUT; "
         "Sequential names files by a hexadecimal number counting up from the start number; "
         "Time based names them by the time they were completed. Every run also writes "
         "SCOPE.HDR, which describes the channels and the rate. Files that exist are never "
         "replaced."},
        {419, 420, "Display Dialog Overview",
         "Shift by divides the traces' height by two per step. Display sets how many traces "
         "share the window and First Trace which comes first. First Sample moves along the "
         "trace history. Clipping keeps each trace inside its own band. Auto DC Offset keeps "
         "every trace centred on its baseline by following its mean."},
        {421, 422, "Help Contents Overview",
         "Select a topic and press Display..., or double click it. Each dialog's Help button "
         "shows the topic for that dialog."},
    };
    // Returned by const reference, so no copy of the table is made here.
    return topics;
}

// The fallback page for a title missing from the table or for an empty selection. It is kept
// outside HelpTopics, so the contents list never shows it, and FindHelpTopic never returns it.
const HelpTopic& UnknownHelpTopic() {
    // Static for the same reason as the table: references to it stay valid for the whole run.
    static const HelpTopic unknown = {401, 402, "Unknown Help Topic",
                                      "Select a topic in the list first."};
    return unknown;
}

// Searches linearly and compares the QString with each title exactly, case included, returning the
// first match.
const HelpTopic* FindHelpTopic(const QString& title) {
    for (const HelpTopic& t : HelpTopics()) {
        if (title == t.title) return &t;
    }
    // No match, including an empty title; callers then use UnknownHelpTopic.
    return nullptr;
}

}  // namespace talvor::scope
