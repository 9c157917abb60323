#pragma once
// Streams the rows of a data file to a writer (CSV or WAV), a chunk at a
// time, so that a recording of any length needs little memory.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "rondel/export/header_reader.h"

namespace talvor::rondel {

// Receives the rows of a data file, each as every recorded channel's sample.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void Begin(uint64_t rows) = 0;
    virtual void Row(uint64_t index, const int16_t* samples) = 0;
};

// Reads exactly `rows` rows from `data` into `writer`. False, with the
// reason, when the data ends early or cannot be read.
bool ExportRows(std::istream& data, const AcquisitionHeader& header, uint64_t rows,
                RowWriter& writer, std::string* error);

// One line of column names, then one line per row: the row's time in
// seconds and the selected channels' samples.
class CsvWriter : public RowWriter {
  public:
    CsvWriter(const AcquisitionHeader& header, std::vector<int> columns, std::ostream& out);
    void Begin(uint64_t rows) override;
    void Row(uint64_t index, const int16_t* samples) override;

  private:
    const AcquisitionHeader& header_;
    std::vector<int> columns_;
    std::ostream& out_;
    std::string line_;
};

// 16-bit PCM WAV: one WAV channel per selected channel, at the recording's
// true sampling rate rounded to whole hertz.
class WavWriter : public RowWriter {
  public:
    WavWriter(const AcquisitionHeader& header, std::vector<int> columns, std::ostream& out);
    // Why these rows cannot be a WAV file (a rate below 1 Hz, more than a
    // WAV file can hold), or an empty text when they can.
    static std::string Problem(const AcquisitionHeader& header, size_t columns, uint64_t rows);
    void Begin(uint64_t rows) override;
    void Row(uint64_t index, const int16_t* samples) override;

  private:
    const AcquisitionHeader& header_;
    std::vector<int> columns_;
    std::ostream& out_;
    std::string frame_;
};

}  // namespace talvor::rondel
