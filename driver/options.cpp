/*
 * Turns talvord's arguments into an Options value in one pass, with small parsers checking each
 * value's form and range. It then checks the set of given options for forbidden pairs, and fills
 * the engine from the environment when needed. Each option name seen goes into a set; --backend is
 * also recorded together with its value, so conflict() can test backend-specific clashes. The
 * first bad argument stops parsing, and its message goes to error. TALVORD_TRACE is read before
 * the arguments, so --trace can only turn tracing on.
 */
#include "driver/options.h"

#include <grp.h>

#include <cmath>
#include <cstdlib>
#include <set>

namespace talvor::driver {
namespace {

// strtoul in base 16 reads "2A0" as 0x2A0. "280h" is rejected because end stops at 'h'. "10000" is
// rejected as above FFFF.
bool parse_port(const std::string& text, uint32_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 16);
    if (*end != '\0' || parsed > 0xFFFF) return false;
    *value = static_cast<uint32_t>(parsed);
    return true;
}

// Accepts a finite number in (0, 1e6]. strtod reads "inf" and "nan", but isfinite rejects them.
// "0", "-1" and "1e7" fail the range.
bool parse_positive(const std::string& text, double* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    double parsed = std::strtod(text.c_str(), &end);
    if (*end != '\0' || !std::isfinite(parsed) || parsed <= 0 || parsed > 1e6) return false;
    *value = parsed;
    return true;
}

// strtoul in base 8 reads "660" as 0660. "778" is rejected because end stops at '8'. "1000" is
// rejected as above 0777.
bool parse_mode(const std::string& text, mode_t* value) {
    if (text.empty()) return false;
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 8);
    if (*end != '\0' || parsed > 0777) return false;
    *value = static_cast<mode_t>(parsed);
    return true;
}

// The name lookup is tried first, so a group literally named "100" wins over gid 100. Only when no
// group has the name is the text read as a decimal number up to 0x7FFFFFFF.
bool parse_group(const std::string& text, gid_t* value) {
    if (text.empty()) return false;
    if (const group* entry = getgrnam(text.c_str())) {
        *value = entry->gr_gid;
        return true;
    }
    char* end = nullptr;
    unsigned long parsed = std::strtoul(text.c_str(), &end, 10);
    if (*end != '\0' || parsed > 0x7FFFFFFF) return false;
    *value = static_cast<gid_t>(parsed);
    return true;
}

// Pairs of options that cannot be given together.
std::optional<std::string> conflict(const std::set<std::string>& given) {
    // These options only mean something with the simulated board. The check finds "--backend
    // floating" or "--backend ports" in given only because parse_options inserts that combined
    // string.
    static const char* const kSimOnly[] = {"--board",   "--board-io", "--board-sel", "--speed",
                                           "--unpaced", "--zelkan",   "--no-zelkan", "--engine"};
    auto has = [&](const std::string& name) { return given.count(name) != 0; };
    for (const char* backend : {"floating", "ports"}) {
        if (!has(std::string("--backend ") + backend)) continue;
        for (const char* option : kSimOnly) {
            if (has(option)) {
                return std::string("--backend ") + backend + " has no modelled board: " + option +
                       " cannot be used with it";
            }
        }
    }
    // --parameters supplies both driver ports, so either explicit driver-port option clashes with
    // it. The board's own ports (--board-io, --board-sel) are not checked here.
    for (const char* option : {"--base-io", "--base-sel"}) {
        if (has("--parameters") && has(option)) {
            return std::string("--parameters gives the driver's ports: ") + option +
                   " cannot be used with it";
        }
    }
    // Because conflicts are checked on the set of all given options, the order on the command line
    // does not matter: "--unpaced --speed 2" fails just like "--speed 2 --unpaced".
    if (has("--speed") && has("--unpaced")) return "--speed and --unpaced cannot be used together";
    if (has("--zelkan") && has("--no-zelkan")) {
        return "--zelkan and --no-zelkan cannot be used together";
    }
    return std::nullopt;
}

}  // namespace

const char* usage_text() {
    return "usage: talvord [options]\n"
           "Serves the TALVOR device \\\\.\\Talvor on a local socket.\n"
           "  --device-dir DIR    where the device socket lives (default: $TALVOR_DEVICE_DIR,\n"
           "                      else /run/talvor, else a per-user runtime directory)\n"
           "  --base-io HEX       the driver's base I/O port (default 280)\n"
           "  --base-sel HEX      the driver's processor-select port (default 2A0)\n"
           "  --parameters FILE   take the ports from the service's parameters file\n"
           "                      (\"BaseIo = 0x280\", \"BaseSel = 0x2A0\"; written by hookup);\n"
           "                      the modelled board then sits at those ports too\n"
           "  --backend NAME      sim: the modelled board (default); floating: no board;\n"
           "                      ports: a real board through the machine's I/O ports\n"
           "                      (needs root or CAP_SYS_RAWIO, and an x86 machine)\n"
           "  --board NAME        sim: talvor (one processor, default) or pelmor (four)\n"
           "  --board-io HEX      sim: the board's jumpered base port (default 280)\n"
           "  --board-sel HEX     sim: the board's jumpered select port (default 2A0)\n"
           "  --speed FACTOR      sim: run the DSPs at FACTOR times real time (default 1:\n"
           "                      12.5 million instructions a second, following the clock)\n"
           "  --unpaced           sim: run the DSPs as fast as the host allows\n"
           "  --engine NAME       sim: how the DSPs are simulated: jit (the default),\n"
           "                      blocks, fast or general. All give the same results; jit\n"
           "                      compiles hot loops and blocks to host code (where the\n"
           "                      machine cannot run generated code: blocks), general\n"
           "                      is the reference. $TALVOR_ENGINE sets it when not given.\n"
           "  --zelkan FILE       sim: the ZELKAN A/D board's signals from a board\n"
           "                      description file (default: every channel its own signal)\n"
           "  --no-zelkan         sim: no A/D board; the serial port loops back\n"
           "  --trace             print entry-point and port traces to standard error\n"
           "                      (also when TALVORD_TRACE is set and not 0)\n"
           "  --port-log FILE     append every port operation to FILE\n"
           "  --socket-mode OCTAL permissions of the device socket (default 660: the\n"
           "                      owner and the group may open the device)\n"
           "  --socket-group GROUP  group of the device socket (default: the group of the\n"
           "                      device directory)\n"
           "  --client-timeout SECONDS  time a client has to send a whole request, and to\n"
           "                      take a whole reply, before it is disconnected (default 10)\n"
           "  --user NAME         started as root: serve as NAME once the ports are\n"
           "                      claimed and the device is made (its device and state\n"
           "                      directories become NAME's)\n"
           "  --events            print the driver's event log and exit\n"
           "  --help              show this text\n"
           "With $TALVOR_ROOT set, the port claims, the event log and the default device\n"
           "directory live under that root instead of /run/talvor and /var/lib/talvor.\n";
}

std::optional<Options> parse_options(const std::vector<std::string>& args, std::string* error) {
    Options options;
    if (const char* trace = std::getenv("TALVORD_TRACE");
        trace && *trace && std::string(trace) != "0") {
        options.trace = true;
    }
    // error is written only when the caller passed one; a null error still gets nullopt back.
    auto fail = [&](const std::string& message) -> std::optional<Options> {
        if (error) *error = message;
        return std::nullopt;
    };
    std::set<std::string> given;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // Only option names reach the set, because value() advances i past each value. A repeated
        // option collapses to one entry, and the value given last wins.
        given.insert(arg);
        // The next argument is taken as the value whatever it looks like, so "--port-log --trace"
        // logs to a file named "--trace".
        auto value = [&](std::string* out) {
            if (i + 1 >= args.size()) return false;
            *out = args[++i];
            return true;
        };
        std::string text;
        if (arg == "--help" || arg == "-h") {
            options.help = true;
        } else if (arg == "--trace") {
            options.trace = true;
        } else if (arg == "--zelkan") {
            if (!value(&options.zelkan_board))
                return fail("--zelkan needs a board description file");
            // Giving both --zelkan and --no-zelkan is caught later by conflict(), not by which one
            // came last.
            options.zelkan = true;
        } else if (arg == "--no-zelkan") {
            options.zelkan = false;
        } else if (arg == "--engine") {
            std::string reason;
            if (!value(&text))
                return fail("--engine needs a name: " + std::string(board::EngineChoices()));
            const auto engine = board::ParseEngine(text, &reason);
            if (!engine) return fail("--engine: " + reason);
            options.engine = *engine;
        } else if (arg == "--unpaced") {
            options.paced = false;
        } else if (arg == "--speed") {
            if (!value(&text) || !parse_positive(text, &options.speed)) {
                return fail("--speed needs a factor above 0, for example 1, 0.5 or 100");
            }
            // --speed turns pacing back on; combining it with --unpaced is rejected by conflict().
            options.paced = true;
        } else if (arg == "--device-dir") {
            if (!value(&options.device_dir)) return fail("--device-dir needs a directory");
        } else if (arg == "--port-log") {
            if (!value(&options.port_log)) return fail("--port-log needs a file name");
        } else if (arg == "--backend") {
            if (!value(&text) || (text != "sim" && text != "floating" && text != "ports")) {
                return fail("--backend takes sim, floating or ports");
            }
            options.backend = text;
            // "--backend sim" is recorded too, but no conflict rule uses it.
            given.insert("--backend " + text);
        } else if (arg == "--board") {
            if (!value(&text) || (text != "talvor" && text != "pelmor")) {
                return fail("--board takes talvor or pelmor");
            }
            options.processors = text == "pelmor" ? 4 : 1;
        } else if (arg == "--base-io" || arg == "--base-sel" || arg == "--board-io" ||
                   arg == "--board-sel") {
            uint32_t port = 0;
            if (!value(&text) || !parse_port(text, &port)) {
                return fail(arg + " needs a hexadecimal port from 0 to FFFF");
            }
            if (arg == "--base-io") options.base_io = port;
            if (arg == "--base-sel") options.base_sel = port;
            // The comma operator sets both fields. The _given flags record an explicit board port,
            // which the driver-port options do not record.
            if (arg == "--board-io") options.board_io = port, options.board_io_given = true;
            if (arg == "--board-sel") options.board_sel = port, options.board_sel_given = true;
        } else if (arg == "--parameters") {
            // An empty next argument is rejected as well as a missing one.
            if (!value(&options.parameters) || options.parameters.empty()) {
                return fail("--parameters needs the service's parameters file");
            }
        } else if (arg == "--user") {
            if (!value(&options.user) || options.user.empty()) {
                return fail("--user needs the name of the user to serve as");
            }
        } else if (arg == "--events") {
            options.events = true;
        } else if (arg == "--socket-mode") {
            if (!value(&text) || !parse_mode(text, &options.socket_mode)) {
                return fail("--socket-mode needs an octal mode from 0 to 777, for example 660");
            }
        } else if (arg == "--socket-group") {
            gid_t gid = 0;
            if (!value(&text) || !parse_group(text, &gid)) {
                return fail("--socket-group needs a group name or number");
            }
            // The group is resolved to a number here, at parse time, through the system's group
            // database.
            options.socket_group = gid;
        } else if (arg == "--client-timeout") {
            // This adds an upper bound of 3600 on top of parse_positive's limit of 1e6.
            if (!value(&text) || !parse_positive(text, &options.client_timeout) ||
                options.client_timeout > 3600) {
                return fail("--client-timeout needs seconds above 0, at most 3600");
            }
        } else {
            // Any argument not listed above fails, including bare words that are not options.
            return fail("unknown option " + arg);
        }
    }
    if (auto clash = conflict(given)) return fail(*clash);
    // The environment is read only for the simulated backend and only when --engine was absent.
    // With --help, a bad $TALVOR_ENGINE does not make parsing fail.
    if (given.count("--engine") == 0 && !options.help && options.backend == "sim") {
        std::string reason;
        const auto engine = board::EngineFromEnvironment(&reason);
        if (!engine) return fail(reason);
        options.engine = *engine;
    }
    return options;
}

}  // namespace talvor::driver
