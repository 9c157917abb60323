#pragma once
// The ZELKAN board on a modelled DSP's serial port.
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "board/host_interface.h"
#include "board/serial_port.h"
#include "board/zelkan/ad_converter.h"

namespace talvor::adboard {

inline constexpr uint64_t kNanosecondsPerCycle = 80;

// Adapts the converter to the serial port: DSP cycles become board time.
class ZelkanSerial final : public board::SerialDevice {
  public:
    explicit ZelkanSerial(BoardDescription description) : converter_(std::move(description)) {}

    void Output(uint32_t value, int bytes, uint64_t cycle) override;
    bool InputFull(uint64_t cycle) override;
    uint32_t TakeInput(uint64_t cycle) override;
    void Configure(uint32_t ioc) override { ioc_ = ioc; }
    uint64_t NextEvent(uint64_t cycle) override;
    uint64_t Epoch() const override { return epoch_; }

    uint32_t ioc() const { return ioc_; }
    AdConverter& converter() { return converter_; }

  private:
    AdConverter converter_;
    uint32_t ioc_ = 0;
    uint64_t epoch_ = 0;
};

// ZELKAN boards attached to every processor of a board model; they stay
// attached for the life of this object.
class ZelkanAttachment {
  public:
    ZelkanAttachment(board::HostInterface& board, const BoardDescription& description);
    ~ZelkanAttachment();
    ZelkanAttachment(const ZelkanAttachment&) = delete;
    ZelkanAttachment& operator=(const ZelkanAttachment&) = delete;

    // The device on processor `index`; use it under the board lock.
    ZelkanSerial& device(int index) { return *devices_.at(static_cast<size_t>(index)); }

  private:
    board::HostInterface& board_;
    std::vector<std::unique_ptr<ZelkanSerial>> devices_;
};

// For talvord: the board of the description file at `path` (the default
// board when path is empty) attached to every processor; null with the
// reason in *error when the file cannot be used.
std::unique_ptr<ZelkanAttachment> AttachZelkan(board::HostInterface& board, const std::string& path,
                                               std::string* error);

}  // namespace talvor::adboard
