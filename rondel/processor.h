#pragma once
// What happens to each buffer taken from the board: the trigger decision,
// the temporary data file and its completion under the final name.

#include <cstdint>
#include <ctime>
#include <functional>
#include <ostream>
#include <string>

#include "rondel/buffer_view.h"
#include "rondel/derived.h"
#include "rondel/error_log.h"
#include "rondel/settings.h"
#include "rondel/trigger.h"

namespace talvor::rondel {

class BufferProcessor {
  public:
    BufferProcessor(
        const Settings& settings, const Derived& derived, std::ostream& console, ErrorLog& log,
        std::function<std::time_t()> now = [] { return std::time(nullptr); });

    // Processes one buffer; false when a fatal error ends the run.
    bool Process(const BufferView& buffer, uint32_t buffer_counter);

    uint32_t block_counter() const { return block_counter_; }
    uint32_t file_counter() const { return file_counter_; }
    uint32_t files_left() const { return trigger_.files_left(); }

  private:
    bool Kept(const BufferView& buffer);
    bool Append(const BufferView& buffer, uint32_t buffer_counter);
    bool Complete();
    // Logs the error; true when it ends the run.
    bool Fail(const std::string& message);
    void Info(const std::string& text);

    const Settings& settings_;
    const Derived& derived_;
    std::ostream& console_;
    ErrorLog& log_;
    std::function<std::time_t()> now_;
    ThresholdTrigger trigger_;
    uint32_t block_counter_ = 0;
    uint32_t file_counter_ = 0;
    bool damaged_ = false;  // a block of the temporary file failed to be written
};

// The start of a buffer as the data display shows it.
std::string FormatDataDisplay(const BufferView& buffer);

}  // namespace talvor::rondel
