/*
 * Reads a RIFF WAVE image into memory and replays it by time. Load reads a whole file into bytes
 * and hands them to Parse, putting the path in front of any reason. Parse walks the chunks after
 * the 12-byte header, taking channel count, rate and the 16-bit PCM check from the format chunk,
 * then copying interleaved samples from the first data chunk after it. SampleAt turns a time into
 * a frame index that wraps around the frame count.
 */
#include "board/zelkan/wav_file.h"

#include <cmath>
#include <fstream>
#include <iterator>

namespace talvor::adboard {
namespace {

// Little-endian reads; the top byte of le32 is widened to uint32_t before its shift so it is not
// shifted into the sign bit of an int.
uint32_t le32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}
uint16_t le16(const uint8_t* p) {
    return static_cast<uint16_t>(p[0] | p[1] << 8);
}

// Every refusal passes through here, so callers may give a null error pointer.
std::shared_ptr<const WavFile> fail(std::string* error, const std::string& why) {
    if (error) *error = why;
    return nullptr;
}

}  // namespace

std::shared_ptr<const WavFile> WavFile::Load(const std::string& path, std::string* error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return fail(error, "cannot open " + path);
    std::vector<uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                               std::istreambuf_iterator<char>());
    std::string why;
    auto file = Parse(bytes, &why);
    if (!file) return fail(error, path + ": " + why);
    return file;
}

std::shared_ptr<const WavFile> WavFile::Parse(const std::vector<uint8_t>& bytes,
                                              std::string* error) {
    if (bytes.size() < 12 || std::string(bytes.begin(), bytes.begin() + 4) != "RIFF" ||
        std::string(bytes.begin() + 8, bytes.begin() + 12) != "WAVE") {
        return fail(error, "not a RIFF WAVE file");
    }
    auto file = std::make_shared<WavFile>();
    bool have_format = false;
    size_t at = 12;
    // Each chunk needs an 8-byte header; fewer trailing bytes end the walk with no data chunk
    // found.
    while (at + 8 <= bytes.size()) {
        const std::string id(bytes.begin() + at, bytes.begin() + at + 4);
        const size_t size = le32(&bytes[at + 4]);
        const size_t body = at + 8;
        // Compared with the bytes left rather than adding size to body, so a huge declared size
        // cannot overflow the sum.
        if (size > bytes.size() - body) return fail(error, "chunk " + id + " runs past the end");
        if (id == "fmt ") {
            if (size < 16) return fail(error, "format chunk too short");
            const uint16_t format = le16(&bytes[body]);
            file->channels_ = le16(&bytes[body + 2]);
            file->sample_rate_ = le32(&bytes[body + 4]);
            // Bits per sample sits at offset 14, after byte rate and block align.
            const uint16_t bits = le16(&bytes[body + 14]);
            if (format != 1 || bits != 16) return fail(error, "not 16-bit PCM");
            if (file->channels_ < 1 || file->sample_rate_ == 0) {
                return fail(error, "no channels or no sample rate");
            }
            have_format = true;
        } else if (id == "data") {
            if (!have_format) return fail(error, "data before the format chunk");
            const size_t frame_bytes = 2 * static_cast<size_t>(file->channels_);
            // A trailing partial frame is dropped: 10 bytes of stereo data give 2 frames.
            file->frames_ = size / frame_bytes;
            file->samples_.resize(file->frames_ * file->channels_);
            for (size_t i = 0; i < file->samples_.size(); ++i) {
                file->samples_[i] = static_cast<int16_t>(le16(&bytes[body + 2 * i]));
            }
            // Checked after the copy, so a data chunk with no whole frame is refused rather than
            // returned.
            if (file->frames_ == 0) return fail(error, "no samples");
            return file;
        }
        at = body + size + (size & 1);  // chunks are padded to even sizes
    }
    return fail(error, "no data chunk");
}

int16_t WavFile::SampleAt(int channel, double seconds) const {
    // A bad channel, an empty file, a negative time or NaN all read as 0; !(seconds >= 0) is what
    // catches NaN.
    if (channel < 0 || channel >= channels_ || frames_ == 0 || !(seconds >= 0)) return 0;
    const double frame = std::floor(seconds * sample_rate_);
    // At 1000 Hz with 4 frames, 5.0 ms gives frame 5, and 5 mod 4 is frame 1.
    const size_t index = static_cast<size_t>(std::fmod(frame, static_cast<double>(frames_)));
    return samples_[index * channels_ + channel];
}

}  // namespace talvor::adboard
