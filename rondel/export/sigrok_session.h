#pragma once
// A sigrok session file (.sr), as sigrok-cli and PulseView open it: a zip
// holding "version", "metadata" (the sample rate and the channel names) and
// one member of little-endian float32 samples per channel. Needs a
// seekable output: the channels are written side by side as rows arrive.

#include <cstdint>
#include <ctime>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "rondel/export/header_reader.h"
#include "rondel/export/sample_export.h"
#include "rondel/export/zip_writer.h"

namespace talvor::rondel {

class SigrokSessionWriter : public RowWriter {
  public:
    SigrokSessionWriter(const AcquisitionHeader& header, std::vector<int> columns,
                        std::ostream& out, SampleScale scale = {},
                        std::time_t when = std::time(nullptr));
    // Why these rows cannot be a session file (a rate below 1 Hz, more than
    // 4 GiB), or an empty text when they can.
    static std::string Problem(const AcquisitionHeader& header, const std::vector<int>& columns,
                               uint64_t rows);
    // The metadata member: the sample rate in whole hertz, one analog
    // channel per column.
    static std::string Metadata(const AcquisitionHeader& header, const std::vector<int>& columns);

    void Begin(uint64_t rows) override;
    void Row(uint64_t index, const int16_t* samples) override;
    bool End(std::string* error) override;

  private:
    bool Flush();

    const AcquisitionHeader& header_;
    std::vector<int> columns_;
    SampleScale scale_;
    ZipWriter zip_;
    std::vector<size_t> members_;       // per column
    std::vector<std::string> pending_;  // per column, float32 bytes not yet written
    std::string error_;                 // the first failure, reported by End
};

}  // namespace talvor::rondel
