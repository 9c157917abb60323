// One modelled DSP in the process: the board model's own interpreter, with
// breakpoints, watched words and stepping. Runs go in slices with the GIL
// released; between slices Ctrl+C (or any pending signal) is looked at.
#include <pybind11/stl.h>

#include <algorithm>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "bindings.h"
#include "board/dsp_float_model.h"
#include "board/dsp_processor.h"
#include "board/sim/program_file.h"
#include "boardlib/formats/kv_formats.h"
#include "isa/registers.h"

namespace py = pybind11;

namespace talvor::python {
namespace {

using board::DspCore;
using board::DspProcessor;
using board::RunRequest;
using board::StopReason;

// Instructions between two looks at pending signals: a few milliseconds.
constexpr uint64_t kSlice = 1u << 20;

// kHostWaiting, and any value that falls past the switch, reads as "limit", the same as kLimit.
const char* ReasonText(StopReason reason) {
    switch (reason) {
        case StopReason::kLimit:
            return "limit";
        case StopReason::kAddress:
            return "breakpoint";
        case StopReason::kPirWrite:
            return "pir";
        case StopReason::kIdle:
            return "idle";
        case StopReason::kIllegal:
            return "illegal";
        case StopReason::kHostWaiting:
            return "limit";
    }
    return "limit";
}

// Holds one modelled processor for its whole life. Every method that changes memory, registers or
// pc then calls ForgetSpin on the core, and Run drives execution through Slice.
class Simulator {
  public:
    Simulator() : dsp_(std::make_unique<DspProcessor>()) { dsp_->core().Reset(); }

    // A KV image (magic to terminator) into memory.
    void LoadImage(const py::bytes& image) {
        // The bytes are copied into host-order words. Trailing bytes that do not make a whole word
        // are ignored.
        const std::string bytes = image;
        std::vector<uint32_t> words(bytes.size() / 4);
        std::memcpy(words.data(), bytes.data(), words.size() * 4);
        // After the magic come records of an address, a byte count and the data words, until the
        // end marker or the data runs out. A count of 10 writes two words, so its remainder is
        // dropped.
        if (words.empty() || words[0] != formats::kKvMagic) throw Error("not a KV image");
        size_t i = 1;
        // i + 1 < size keeps both the address and the count of a record within the data.
        while (i + 1 < words.size() && words[i] != formats::kKvEndAddress) {
            const uint32_t address = words[i];
            const uint32_t count = words[i + 1];
            i += 2;
            for (uint32_t k = 0; k < count / 4 && i < words.size(); ++k, ++i)
                dsp_->write32(address + 4 * k, words[i]);
        }
        dsp_->core().ForgetSpin();
    }

    // A .dso or COFF file from disk.
    std::string LoadFile(const std::string& path) {
        std::string kind, error;
        std::map<std::string, uint32_t> symbols;
        if (!board::sim::LoadProgramFile(path, *dsp_, &kind, &symbols, &error))
            throw Error(path + ": " + error);
        dsp_->core().ForgetSpin();
        return kind;
    }

    void Reset(uint32_t start) {
        DspCore& core = dsp_->core();
        core.Reset();
        // pc and npc are both masked; npc is set one word past start.
        core.state().pc = start & DspProcessor::kAddressMask;
        core.state().npc = (start + 4) & DspProcessor::kAddressMask;
        core.ForgetSpin();
    }

    // Runs up to `limit` instructions. Stops before executing a word at an
    // address of `stops` (not the one it starts at), after an instruction
    // that changed a word of `watches`, or for the model's own reasons.
    py::dict Run(uint64_t limit, const std::vector<uint32_t>& stop_list,
                 const std::vector<uint32_t>& watch_list) {
        const std::set<uint32_t> stops(stop_list.begin(), stop_list.end());
        std::vector<std::pair<uint32_t, uint32_t>> watches;
        // Watch addresses are rounded down to a word: 0x1003 watches 0x1000. The second member is
        // filled in by Slice before each instruction.
        for (uint32_t address : watch_list) watches.emplace_back(address & ~3u, 0);
        DspCore& core = dsp_->core();
        // The limit and the "not where it started" test both count from this run's first
        // instruction.
        const uint64_t first = core.instructions();
        std::string reason = "limit";
        uint32_t watched = 0;
        bool done = false;
        while (!done) {
            const uint64_t ran = core.instructions() - first;
            // A limit of 0 returns at once with reason "limit".
            if (ran >= limit) break;
            // Slices hold at most 1,048,576 instructions. A limit of 3,000,000 therefore runs as
            // 1,048,576 + 1,048,576 + 902,848, with a signal check after each slice.
            const uint64_t slice = std::min(limit - ran, kSlice);
            {
                py::gil_scoped_release unlocked;
                done = Slice(slice, first, stops, watches, &reason, &watched);
            }
            // Signals are checked with the GIL held again. A pending Ctrl+C surfaces as a Python
            // exception, and the model keeps its state at the end of the slice.
            if (PyErr_CheckSignals() != 0) throw py::error_already_set();
        }
        py::dict out;
        out["reason"] = reason;
        out["pc"] = core.state().pc;
        // watched stays 0 unless the run stopped on a watch.
        out["watch"] = watched;
        return out;
    }

    uint32_t pc() const { return dsp_->core().state().pc; }
    uint64_t instructions() const { return dsp_->core().instructions(); }

    py::dict Registers() const {
        const board::DspState& s = dsp_->core().state();
        py::dict out;
        for (int n = isa::kFirstCauRegister; n <= isa::kLastCauRegister; ++n) {
            const isa::Name name = isa::CauRegisterName(isa::CauRegisterCode(n));
            if (isa::IsInvalid(name)) continue;
            out[py::str(name)] = s.reg[isa::CauRegisterCode(n)];
        }
        // The four accumulators are reported as doubles under a0..a3. pir comes from the
        // processor, not from the core state.
        for (int k = 0; k < 4; ++k) out[py::str("a" + std::to_string(k))] = s.acc[k];
        out["pc"] = s.pc;
        out["n"] = s.n;
        out["z"] = s.z;
        out["v"] = s.v;
        out["c"] = s.c;
        out["dn"] = s.dn;
        out["dz"] = s.dz;
        out["dv"] = s.dv;
        out["du"] = s.du;
        out["pir"] = dsp_->pir;
        out["pdr"] = s.pdr;
        out["pcw"] = s.pcw;
        out["ioc"] = s.ioc;
        out["dauc"] = s.dauc;
        return out;
    }

    void SetRegister(const std::string& name, py::object value) {
        board::DspState& s = dsp_->core().state();
        for (int n = isa::kFirstCauRegister; n <= isa::kLastCauRegister; ++n) {
            const isa::Name reg = isa::CauRegisterName(isa::CauRegisterCode(n));
            if (!isa::IsInvalid(reg) && name == reg) {
                // Values are cut to the low 24 bits, so -1 is stored as 0xFFFFFF.
                s.reg[isa::CauRegisterCode(n)] = value.cast<int64_t>() & 0xFFFFFF;
                dsp_->core().ForgetSpin();
                return;
            }
        }
        if (name.size() == 2 && name[0] == 'a' && name[1] >= '0' && name[1] <= '3') {
            const int k = name[1] - '0';
            s.acc[k] = value.cast<double>();
            // Setting ak clears bit k of acc_word_valid. For a2 that is the mask 0xFB.
            s.acc_word_valid &= static_cast<uint8_t>(~(1u << k));
            dsp_->core().ForgetSpin();
            return;
        }
        throw py::key_error("no register " + name + " can be set (r1..r22, a0..a3)");
    }

    py::bytes Read(uint32_t address, size_t count) const {
        // Only the length is checked against memory size here.
        if (count > DspProcessor::kMemorySize) throw py::value_error("more than DSP memory");
        std::string out(count, '\0');
        dsp_->read_block(address, reinterpret_cast<uint8_t*>(out.data()), count);
        return py::bytes(out);
    }

    void Write(uint32_t address, const py::bytes& data) {
        const std::string bytes = data;
        if (bytes.size() > DspProcessor::kMemorySize) throw py::value_error("more than DSP memory");
        dsp_->write_block(address, reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
        dsp_->core().ForgetSpin();
    }

  private:
    // One slice without the GIL; true when the run is over.
    bool Slice(uint64_t slice, uint64_t first, const std::set<uint32_t>& stops,
               std::vector<std::pair<uint32_t, uint32_t>>& watches, std::string* reason,
               uint32_t* watched) {
        DspCore& core = dsp_->core();
        RunRequest request;
        request.stop_on_illegal = true;
        request.stop_when_idle = true;
        // The fast way: the model's own stop address, when one will do.
        if (watches.empty() && stops.size() <= 1) {
            // A run that starts on its stop leaves it first.
            if (core.instructions() == first && !stops.empty() && stops.count(core.state().pc)) {
                request.max_instructions = 1;
                const StopReason r = core.Run(request);
                if (r != StopReason::kLimit) {
                    *reason = ReasonText(r);
                    return true;
                }
                return false;
            }
            request.max_instructions = slice;
            if (!stops.empty()) request.stop_address = *stops.begin();
            const StopReason r = core.Run(request);
            // kHostWaiting is treated like the limit, so the run goes on to the next slice.
            if (r == StopReason::kLimit || r == StopReason::kHostWaiting) return false;
            *reason = ReasonText(r);
            return true;
        }
        // One instruction at a time, looking at the stops and watched words.
        request.max_instructions = 1;
        for (uint64_t i = 0; i < slice; ++i) {
            // The stop test is skipped only on the run's first instruction, so the run can leave
            // its starting address.
            if (core.instructions() != first && stops.count(core.state().pc)) {
                *reason = "breakpoint";
                return true;
            }
            // Snapshots every watched word before the instruction. Only a change in value counts,
            // so writing the same value back does not stop the run.
            for (auto& [address, value] : watches) value = dsp_->read32(address);
            const StopReason r = core.Run(request);
            // Watches are compared before the model's own stop reason, so a changed word wins when
            // both happen on the same instruction.
            for (const auto& [address, value] : watches) {
                if (dsp_->read32(address) != value) {
                    *reason = "watch";
                    *watched = address;
                    return true;
                }
            }
            if (r != StopReason::kLimit && r != StopReason::kHostWaiting) {
                *reason = ReasonText(r);
                return true;
            }
        }
        return false;
    }

    std::unique_ptr<DspProcessor> dsp_;
};

}  // namespace

void BindSimulator(py::module_& m) {
    // reset's start defaults to 0; run takes the limit, the stop list and the watch list, in that
    // order.
    py::class_<Simulator>(m, "Simulator")
        .def(py::init<>())
        .def("load_image", &Simulator::LoadImage)
        .def("load_file", &Simulator::LoadFile)
        .def("reset", &Simulator::Reset, py::arg("start") = 0)
        .def("run", &Simulator::Run)
        .def_property_readonly("pc", &Simulator::pc)
        .def_property_readonly("instructions", &Simulator::instructions)
        .def("registers", &Simulator::Registers)
        .def("set_register", &Simulator::SetRegister)
        .def("read", &Simulator::Read)
        .def("write", &Simulator::Write);
}

}  // namespace talvor::python
