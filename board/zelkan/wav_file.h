#pragma once
// A 16-bit PCM WAV file held in memory for replay on A/D channels.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvor::adboard {

class WavFile {
  public:
    // Null, with the reason in *error, for a file that is not 16-bit PCM WAV.
    static std::shared_ptr<const WavFile> Load(const std::string& path, std::string* error);
    static std::shared_ptr<const WavFile> Parse(const std::vector<uint8_t>& bytes,
                                                std::string* error);

    int channels() const { return channels_; }
    uint32_t sample_rate() const { return sample_rate_; }
    size_t frames() const { return frames_; }
    // The sample of `channel` held at `seconds` into the file; the file
    // repeats from its start when it runs out.
    int16_t SampleAt(int channel, double seconds) const;

  private:
    int channels_ = 0;
    uint32_t sample_rate_ = 0;
    size_t frames_ = 0;
    std::vector<int16_t> samples_;  // interleaved frames
};

}  // namespace talvor::adboard
