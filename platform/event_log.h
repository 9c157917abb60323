#pragma once
// The driver's event log: its message table, and entries written to the
// system log the machine has (the journal under systemd, syslog otherwise)
// and to an append-only event file, one line per entry, that can be read
// where no system log runs.
#include <cstdint>
#include <ctime>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace talvor::platform {

inline constexpr uint32_t kEventDefaultParameters = 0x40070001;  // "...: %2."
inline constexpr uint32_t kEventInstalled = 0x40070002;
inline constexpr uint32_t kEventUnloaded = 0x40070003;
inline constexpr uint32_t kEventWarning = 0x80070101;
inline constexpr uint32_t kEventError = 0xC0070201;

struct EventMessage {
    uint32_t id;
    const char* severity;  // "Information", "Warning", "Error"
    const char* text;      // with %1 (the source) and %2 (the insertion text)
};
// Nothing for an id not in the table.
std::optional<EventMessage> find_event_message(uint32_t id);

struct EventRecord {
    std::time_t time = 0;
    uint32_t id = 0;
    std::string source;  // %1: the device's or driver's name
    uint32_t status = 0;
    std::string insertion;  // %2
};

// The message with %1 and %2 filled in, without its line end.
std::string event_text(const EventRecord& record);

// The event file's line for a record, and back (nothing for a line that is
// not one): "time<TAB>0xID<TAB>source<TAB>0xSTATUS<TAB>insertion".
std::string encode_event_line(const EventRecord& record);
std::optional<EventRecord> decode_event_line(std::string_view line);

// A native journal datagram for the record: MESSAGE, PRIORITY, MESSAGE_ID
// and the event's own fields.
std::string journal_datagram(const EventRecord& record);

class EventLog {
  public:
    struct Sinks {
        std::string event_file;      // empty: none
        bool system_log = true;      // the journal or syslog
        std::string journal_socket;  // empty: syslog
    };
    explicit EventLog(Sinks sinks) : sinks_(std::move(sinks)) {}
    // Sinks for the running process: the event file in the state directory;
    // the system log unless $TALVOR_ROOT makes the service private; the
    // journal when systemd runs us.
    static Sinks default_sinks(const std::string& service = "Talvor");

    // Insertion texts longer than the entry holds are cut, never overrun.
    void write(uint32_t id, const std::string& source, uint32_t status,
               const std::string& insertion) const;

  private:
    Sinks sinks_;
};

// Prints the event file as a table (type, date and time, source, id, final
// status, text). 0, or 1 with a message on errors when it cannot be read.
int print_events(const std::string& event_file, std::FILE* out, std::FILE* errors);

}  // namespace talvor::platform
