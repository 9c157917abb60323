/*
 * Records service events in a tab-separated file and, when enabled, in the system log. write
 * builds an EventRecord, appends it as one line through encode_event_line, and sends it to the
 * journal socket as a datagram when one is set, otherwise to syslog. decode_event_line reverses
 * the line format for print_events, which lists the file as a table. event_text fills an event's
 * message template from kMessages and is shared by all the sinks.
 */
#include "platform/event_log.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <syslog.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>

#include "platform/service_paths.h"

namespace talvor::platform {
namespace {

// find_event_message searches this table in order, so ids missing from it get the fallback text in
// event_text and the severity "Unknown" in print_events.
constexpr EventMessage kMessages[] = {
    {kEventDefaultParameters, "Information", "Talvor Driver (%1): %2.\r\n"},
    {kEventInstalled, "Information", "Talvor Driver (%1) is installed %2.\r\n"},
    {kEventUnloaded, "Information", "Talvor Driver (%1) is unloaded %2.\r\n"},
    {kEventWarning, "Warning", "Talvor driver (%1) warning is %2.\r\n"},
    {kEventError, "Error", "Talvor driver (%1) error is %2.\r\n"},
};

// An entry is at most 152 bytes with 48 of header: the wide insertion text
// and its terminator get the rest.
constexpr size_t kMaxInsertion = (152 - 48) / 2 - 1;

// Tabs and line ends would break the one-line-per-entry file.
std::string flatten(std::string text) {
    for (char& c : text) {
        if (c == '\t' || c == '\n' || c == '\r') c = ' ';
    }
    return text;
}

int syslog_priority(uint32_t id) {
    // The top two bits of the id choose the priority: for example 0xC0000001 >> 30 is 3, which
    // gives LOG_ERR; 2 gives LOG_WARNING, and 0 or 1 gives LOG_INFO.
    switch (id >> 30) {
        case 3:
            return LOG_ERR;
        case 2:
            return LOG_WARNING;
        default:
            return LOG_INFO;
    }
}

std::string hex32(uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08X", value);
    return text;
}

void send_to_journal(const std::string& socket_path, const std::string& datagram) {
    int fd = socket(AF_UNIX, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // strncpy keeps one byte of sun_path free, so a path as long as sun_path or longer is cut
    // short and stays NUL-terminated. The sendto result is not checked, so a failed send is
    // silent.
    std::strncpy(address.sun_path, socket_path.c_str(), sizeof address.sun_path - 1);
    sendto(fd, datagram.data(), datagram.size(), MSG_NOSIGNAL,
           reinterpret_cast<sockaddr*>(&address), sizeof address);
    close(fd);
}

}  // namespace

std::optional<EventMessage> find_event_message(uint32_t id) {
    for (const auto& message : kMessages) {
        if (message.id == id) return message;
    }
    return std::nullopt;
}

std::string event_text(const EventRecord& record) {
    auto message = find_event_message(record.id);
    if (!message) return "(no message for event " + hex32(record.id) + ") " + record.insertion;
    std::string text;
    for (const char* at = message->text; *at != '\0'; ++at) {
        // "%1" becomes the source and "%2" the insertion, and CR and LF are dropped. For example,
        // the first template with source "talvord" and insertion "ready" gives "Talvor Driver
        // (talvord): ready.".
        if (at[0] == '%' && at[1] == '1') {
            text += record.source;
            ++at;
        } else if (at[0] == '%' && at[1] == '2') {
            text += record.insertion;
            ++at;
        } else if (*at != '\r' && *at != '\n') {
            text += *at;
        }
    }
    return text;
}

std::string encode_event_line(const EventRecord& record) {
    // Five fields in a fixed order: time, id, source, status, insertion. Only source and insertion
    // are flattened, because the other fields are produced here and contain no tabs.
    return std::to_string(static_cast<long long>(record.time)) + "\t" + hex32(record.id) + "\t" +
           flatten(record.source) + "\t" + hex32(record.status) + "\t" + flatten(record.insertion) +
           "\n";
}

std::optional<EventRecord> decode_event_line(std::string_view line) {
    if (!line.empty() && line.back() == '\n') line.remove_suffix(1);
    std::vector<std::string> fields;
    size_t start = 0;
    // The first four fields must each end at a tab, and the fifth takes the rest of the line; a
    // line with fewer than four tabs is rejected.
    for (int i = 0; i < 4; ++i) {
        size_t tab = line.find('\t', start);
        if (tab == std::string_view::npos) return std::nullopt;
        fields.emplace_back(line.substr(start, tab - start));
        start = tab + 1;
    }
    fields.emplace_back(line.substr(start));
    EventRecord record;
    char* end = nullptr;
    record.time = static_cast<std::time_t>(std::strtoll(fields[0].c_str(), &end, 10));
    // The numeric fields must be non-empty and fully consumed by the conversion. Base 16 accepts
    // the "0x" prefix that hex32 writes.
    if (fields[0].empty() || *end != '\0') return std::nullopt;
    record.id = static_cast<uint32_t>(std::strtoul(fields[1].c_str(), &end, 16));
    if (fields[1].empty() || *end != '\0') return std::nullopt;
    record.source = fields[2];
    record.status = static_cast<uint32_t>(std::strtoul(fields[3].c_str(), &end, 16));
    if (fields[3].empty() || *end != '\0') return std::nullopt;
    record.insertion = fields[4];
    return record;
}

std::string journal_datagram(const EventRecord& record) {
    // MESSAGE_ID is a 128-bit id: a fixed prefix for this driver, the event id last.
    char message_id[40];
    std::snprintf(message_id, sizeof message_id, "5a1b0c7d9e2f4a6b8c3d1e0f%08x", record.id);
    return "MESSAGE=" + event_text(record) +
           "\nPRIORITY=" + std::to_string(syslog_priority(record.id)) +
           "\nMESSAGE_ID=" + message_id +
           "\nSYSLOG_IDENTIFIER=talvord\nTALVOR_EVENT_ID=" + hex32(record.id) +
           "\nTALVOR_FINAL_STATUS=" + hex32(record.status) +
           "\nTALVOR_SOURCE=" + flatten(record.source) + "\n";
}

EventLog::Sinks EventLog::default_sinks(const std::string& service) {
    Sinks sinks;
    std::string state = state_directory();
    make_directories(state);
    sinks.event_file = state + "/" + service + ".events";
    // Events go to the system log only when service_root() is empty. The journal socket is used
    // only under systemd, recognised by INVOCATION_ID or JOURNAL_STREAM, and only when it is
    // writable.
    sinks.system_log = service_root().empty();
    const char* journal = "/run/systemd/journal/socket";
    bool under_systemd =
        std::getenv("INVOCATION_ID") != nullptr || std::getenv("JOURNAL_STREAM") != nullptr;
    if (under_systemd && access(journal, W_OK) == 0) sinks.journal_socket = journal;
    return sinks;
}

void EventLog::write(uint32_t id, const std::string& source, uint32_t status,
                     const std::string& insertion) const {
    EventRecord record{std::time(nullptr), id, source, status, insertion.substr(0, kMaxInsertion)};
    if (!sinks_.event_file.empty()) {
        // Never through a link planted in the state directory.
        int fd = open(sinks_.event_file.c_str(),
                      O_WRONLY | O_APPEND | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
        if (fd >= 0) {
            // One write per entry: entries of several services never interleave.
            std::string line = encode_event_line(record);
            // A failed or short write is ignored, so the event is lost from the file, while the
            // system-log sinks below still get it.
            [[maybe_unused]] ssize_t n = ::write(fd, line.data(), line.size());
            close(fd);
        }
    }
    if (!sinks_.system_log) return;
    if (!sinks_.journal_socket.empty()) {
        send_to_journal(sinks_.journal_socket, journal_datagram(record));
    } else {
        // openlog and closelog surround each entry, so every message carries the talvord identity
        // and LOG_DAEMON.
        openlog("talvord", LOG_PID, LOG_DAEMON);
        syslog(syslog_priority(id), "%s (event %s, final status %s)", event_text(record).c_str(),
               hex32(id).c_str(), hex32(status).c_str());
        closelog();
    }
}

int print_events(const std::string& event_file, std::FILE* out, std::FILE* errors) {
    std::ifstream in(event_file);
    if (!in) {
        // A missing file is not an error: it means no event has been written yet, and 0 is
        // returned.
        if (errno == ENOENT) {
            std::fprintf(out, "No events recorded yet in %s.\n", event_file.c_str());
            return 0;
        }
        std::fprintf(errors, "cannot read %s: %s\n", event_file.c_str(), std::strerror(errno));
        return 1;
    }
    std::fprintf(out, "%-12s %-19s  %-8s %-10s  %-10s  %s\n", "Type", "Date and time", "Source",
                 "Event ID", "Status", "Description");
    std::string line;
    while (std::getline(in, line)) {
        auto record = decode_event_line(line);
        if (!record) continue;  // a line cut short by a crash
        auto message = find_event_message(record->id);
        char when[32] = "?";
        std::tm local{};
        // When localtime_r fails, the time column shows "?".
        if (localtime_r(&record->time, &local)) {
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &local);
        }
        std::fprintf(out, "%-12s %-19s  %-8s %-10s  %-10s  %s\n",
                     message ? message->severity : "Unknown", when, "Talvor",
                     hex32(record->id).c_str(), hex32(record->status).c_str(),
                     event_text(*record).c_str());
    }
    return 0;
}

}  // namespace talvor::platform
