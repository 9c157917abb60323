#pragma once
// The acquisition program on one modelled DSP with a ZELKAN board on its
// serial port, run in the test's own thread: no service, no pacing, and
// simulated time exactly as the instructions take it.
#include <cstdint>
#include <memory>
#include <vector>

#include "acqlib/parameter_block.h"
#include "acqlib/program_image.h"
#include "board/dsp_processor.h"
#include "board/zelkan/serial_attachment.h"

namespace talvor::zelkan::testing {

class AcquisitionRig {
  public:
    AcquisitionRig(const adboard::BoardDescription& board, const AcquisitionSetup& setup)
        : port_(board) {
        dsp_.core().AttachSerial(&port_);
        const auto image = ProgramImage();
        for (size_t i = 0; i < kSectionBytes / 4; ++i) {
            dsp_.write32(static_cast<uint32_t>(4 * i), image[3 + i]);
        }
        ParameterBlock block{};
        built_ = BuildParameterBlock(setup, &block);
        dsp_.write_block(kParameterAddress, block.data(), block.size());
        buffer_bytes_ = static_cast<uint32_t>(setup.channels * setup.points_per_channel * 2);
        dsp_.core().Reset();
    }
    ~AcquisitionRig() { dsp_.core().AttachSerial(nullptr); }

    bool built() const { return built_; }

    // Runs until the program writes PIR; its value, or 0 when the budget ran out.
    int RunUntilPir(uint64_t budget = 50'000'000) {
        board::RunRequest request;
        request.max_instructions = budget;
        request.stop_on_pir_write = true;
        request.stop_on_illegal = true;
        const board::StopReason reason = dsp_.core().Run(request);
        if (reason == board::StopReason::kIllegal) return -1;
        return reason == board::StopReason::kPirWrite ? dsp_.pir : 0;
    }
    void ClearPir() { dsp_.pir = 0; }

    std::vector<int16_t> Buffer(int which) const {
        std::vector<int16_t> samples(buffer_bytes_ / 2);
        const uint32_t start = kBufferBase + (which == 2 ? buffer_bytes_ : 0);
        dsp_.read_block(start, reinterpret_cast<uint8_t*>(samples.data()), buffer_bytes_);
        return samples;
    }
    uint32_t dsp_word(uint32_t address) const { return dsp_.read32(address); }

    adboard::ZelkanSerial& port() { return port_; }
    board::DspProcessor& dsp() { return dsp_; }

  private:
    board::DspProcessor dsp_;
    adboard::ZelkanSerial port_;
    bool built_ = false;
    uint32_t buffer_bytes_ = 0;
};

}  // namespace talvor::zelkan::testing
