#pragma once
// Streams the rows of data files to a writer (CSV, WAV or a sigrok session),
// a chunk at a time, so that a recording of any length needs little memory.

#include <cstdint>
#include <istream>
#include <ostream>
#include <string>
#include <vector>

#include "rondel/export/header_reader.h"

namespace talvor::rondel {

// Physical values instead of raw counts: each sample times `factor`.
struct SampleScale {
    bool scaled = false;
    double factor = 1.0;
    // Counts to volts for an A/D converter whose full scale, -32768 to
    // 32767, spans -range to +range volts.
    static SampleScale Volts(double range) { return {true, range / 32768.0}; }
    static SampleScale Factor(double factor) { return {true, factor}; }
};

// A channel's name in an export: its number (two digits) and its title.
std::string ChannelName(const AcquisitionHeader& header, int column);

// Receives the rows of data files, each as every recorded channel's sample:
// Begin with the number of rows to come, the rows, then End.
class RowWriter {
  public:
    virtual ~RowWriter() = default;
    virtual void Begin(uint64_t rows) = 0;
    // `index` counts rows from the first row of the recording exported.
    virtual void Row(uint64_t index, const int16_t* samples) = 0;
    // False, with the reason, when what was written cannot be completed.
    virtual bool End(std::string* /*error*/) { return true; }
};

// Reads exactly `rows` rows from `data` into `writer`, between its Begin
// and End. False, with the reason, when the data ends early or cannot be
// read.
bool ExportRows(std::istream& data, const AcquisitionHeader& header, uint64_t rows,
                RowWriter& writer, std::string* error);

// Reads `rows` rows from `data` into `writer`, numbered from `first_index`,
// without calling Begin or End: one piece of a longer export.
bool CopyRows(std::istream& data, const AcquisitionHeader& header, uint64_t first_index,
              uint64_t rows, RowWriter& writer, std::string* error);

// One line of column names, then one line per row: the row's time in
// seconds and the selected channels' samples, as counts or, scaled, as the
// shortest decimal that reads back as the same double.
class CsvWriter : public RowWriter {
  public:
    CsvWriter(const AcquisitionHeader& header, std::vector<int> columns, std::ostream& out,
              SampleScale scale = {});
    void Begin(uint64_t rows) override;
    void Row(uint64_t index, const int16_t* samples) override;

  private:
    const AcquisitionHeader& header_;
    std::vector<int> columns_;
    std::ostream& out_;
    SampleScale scale_;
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
