/*
 * Builds the object that answers the driver's port operations, chosen by options.backend: a
 * modelled board with DSP threads and an optional ZELKAN attachment, a floating bus with no board,
 * or the machine's real ports once the system grants them. make_backend runs each kind's setup
 * steps in order: the ZELKAN attach comes before the DSPs start, and port permission comes before
 * any use. When a port log path is given, it wraps the result so every operation passes through
 * the log. A failure fills BackendFailure and returns null.
 */
#include "driver/backend.h"

#include <cerrno>
#include <cstdio>
#include <utility>

#include "board/dsp_engine.h"
#include "board/dsp_threads.h"
#include "board/host_interface.h"
#include "board/port_backends.h"
#include "board/zelkan/serial_attachment.h"
#include "driver/hardware_ports.h"
#include "platform/nt_status.h"

namespace talvor::driver {
namespace {

// Which engine runs the DSPs, and why jit, when chosen, runs as blocks.
std::string engine_text() {
    const board::DspEngine engine = board::StartingEngine();
    std::string text = std::string(", ") + board::EngineName(engine) + " engine";
    std::string reason;
    // Only a jit engine that JitAvailable refuses gets the note, giving ", <name> engine running
    // as blocks (<reason>)"; any other engine yields just ", <name> engine".
    if (engine == board::DspEngine::kJit && !board::JitAvailable(&reason)) {
        text += " running as blocks (" + reason + ")";
    }
    return text;
}

class ModelBackend final : public Backend {
  public:
    ModelBackend(const Options& options, uint32_t board_io, uint32_t board_sel)
        : options_(options),
          board_(board::BoardConfig{options.processors, board_io, board_sel}),
          ports_(board_) {}

    bool attach_zelkan(std::string* error) {
        // Without ZELKAN asked for, this succeeds at once; otherwise a null attachment means
        // failure, with AttachZelkan's reason left in error.
        if (!options_.zelkan) return true;
        zelkan_ = adboard::AttachZelkan(board_, options_.zelkan_board, error);
        return zelkan_ != nullptr;
    }
    // The modelled DSPs run from here on; they stop before the board goes.
    void start_dsps() {
        dsps_ = std::make_unique<board::DspThreads>(board_,
                                                    board::Pacing{options_.paced, options_.speed});
    }

    board::PortIo& ports() override { return ports_; }
    std::string description() const override {
        // Exactly four processors names the PELMOR model, any other count the TALVOR model; paced
        // at speed 1.5 the text goes on ", DSP at 1.5 times real time".
        std::string text = options_.processors == 4 ? "PELMOR model" : "TALVOR model";
        char pace[96];
        if (options_.paced) {
            std::snprintf(pace, sizeof pace, ", DSP at %g times real time", options_.speed);
        } else {
            std::snprintf(pace, sizeof pace, ", DSP unpaced");
        }
        text += pace;
        text += engine_text();
        if (zelkan_) {
            // An empty zelkan_board is reported as "default signals".
            text += ", ZELKAN A/D board (" +
                    (options_.zelkan_board.empty() ? std::string("default signals")
                                                   : options_.zelkan_board) +
                    ")";
        }
        return text;
    }

  private:
    // Held by reference: the Options given to the constructor must outlive the backend.
    const Options& options_;
    // Declared before ports_, which is constructed from it.
    board::HostInterface board_;
    board::BoardPorts ports_;
    std::unique_ptr<adboard::ZelkanAttachment> zelkan_;
    // Declared last, so it is destroyed first: the DSP threads stop before zelkan_, ports_ and
    // board_ go.
    std::unique_ptr<board::DspThreads> dsps_;
};

class FloatingBackend final : public Backend {
  public:
    board::PortIo& ports() override { return bus_; }
    std::string description() const override { return "no board"; }

  private:
    board::FloatingBus bus_;
};

// The board itself, through the processor's port instructions.
class HardwareBackend final : public Backend {
  public:
    explicit HardwareBackend(std::unique_ptr<platform::PortPrimitives> primitives)
        : ports_(std::move(primitives)) {}
    bool permit(uint32_t base_io, uint32_t base_sel, BackendFailure* failure) {
        // Asks for the 32 data ports at base_io, then the single select port, and stops at the
        // first refusal. For example, a refused base_io of 0x300 prints "0x300-0x31F". The
        // one-port format ignores the second argument.
        for (auto [first, count] : {std::pair{base_io, 32u}, std::pair{base_sel, 1u}}) {
            std::string reason;
            int error_number = 0;
            if (ports_.permit(first, count, &reason, &error_number)) continue;
            char range[48];
            std::snprintf(range, sizeof range, count == 1 ? "0x%X" : "0x%X-0x%X", first,
                          first + count - 1);
            // EPERM or EACCES means the process lacks the privilege and gets the root hint; any
            // other errno means the machine offers no port access.
            const bool forbidden = error_number == EPERM || error_number == EACCES;
            *failure = {forbidden ? nt::STATUS_PRIVILEGE_NOT_HELD : nt::STATUS_NOT_SUPPORTED,
                        std::string("--backend ports: the system refused ports ") + range + " (" +
                            reason + "); " +
                            (forbidden ? "run talvord as root or with the CAP_SYS_RAWIO capability"
                                       : "this machine gives no direct port access (a container "
                                         "or virtual machine?); use --backend sim")};
            return false;
        }
        return true;
    }
    board::PortIo& ports() override { return ports_; }
    std::string description() const override { return "real ports"; }

  private:
    HardwarePorts ports_;
};

// Every port operation of the inner backend, logged to a file.
class LoggedBackend final : public Backend {
  public:
    LoggedBackend(std::unique_ptr<Backend> inner, std::unique_ptr<board::LoggingPorts> log)
        : inner_(std::move(inner)), log_(std::move(log)) {}
    ~LoggedBackend() override {
        // log_ holds the inner backend's ports, so it must be gone before inner_; the explicit
        // reset keeps that true whatever the member order.
        log_.reset();  // the log wraps the inner ports: it goes first
    }
    board::PortIo& ports() override { return *log_; }
    std::string description() const override { return inner_->description(); }

  private:
    std::unique_ptr<Backend> inner_;
    std::unique_ptr<board::LoggingPorts> log_;
};

}  // namespace

std::unique_ptr<Backend> make_backend(const Options& options, uint32_t board_io, uint32_t board_sel,
                                      BackendFailure* failure) {
    std::unique_ptr<Backend> backend;
    // Only "floating" and "ports" are matched; any other backend name builds the model.
    if (options.backend == "floating") {
        backend = std::make_unique<FloatingBackend>();
    } else if (options.backend == "ports") {
        auto hardware = std::make_unique<HardwareBackend>(platform::make_machine_ports());
        if (!hardware->permit(board_io, board_sel, failure)) return nullptr;
        backend = std::move(hardware);
    } else {
        auto model = std::make_unique<ModelBackend>(options, board_io, board_sel);
        std::string error;
        // A failed attach returns before the DSP threads ever start.
        if (!model->attach_zelkan(&error)) {
            *failure = {nt::STATUS_OBJECT_NAME_NOT_FOUND, error};
            return nullptr;
        }
        model->start_dsps();
        backend = std::move(model);
    }
    // The log wraps whichever backend was built; if it cannot be opened, the backend built so far
    // is destroyed on return.
    if (!options.port_log.empty()) {
        auto log = board::LoggingPorts::open(backend->ports(), options.port_log);
        if (!log) {
            *failure = {nt::STATUS_ACCESS_DENIED, "cannot open port log " + options.port_log};
            return nullptr;
        }
        backend = std::make_unique<LoggedBackend>(std::move(backend), std::move(log));
    }
    return backend;
}

}  // namespace talvor::driver
