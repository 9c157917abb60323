// A running talvord with an initialised board, plus what the loader tests
// need around it: files to load, DSP memory read back, block writes seen in
// the port log.
#ifndef TALVOR_BOARDLIB_LOADERS_TESTS_LOADER_FIXTURE_H
#define TALVOR_BOARDLIB_LOADERS_TESTS_LOADER_FIXTURE_H

#include <cstdint>
#include <string>
#include <vector>

#include "testsupport/driver_fixture.h"

namespace talvor::loaders {

using Bytes = std::vector<uint8_t>;

// One block transfer as the board saw it.
struct BlockWrite {
    uint32_t address;
    uint32_t bytes;
    friend bool operator==(const BlockWrite&, const BlockWrite&) = default;
};
void PrintTo(const BlockWrite& write, std::ostream* out);

// n bytes of a pattern that differs from address to address.
Bytes pattern(std::size_t n, uint8_t seed);

void append_le32(Bytes& bytes, uint32_t value);

class LoaderTest : public talvor::testing::DriverTest {
  protected:
    void SetUp() override;

    // Writes a file in the test's own directory and returns its path.
    std::string make_file(const std::string& name, const Bytes& bytes) const;
    // DSP memory read back through the service.
    Bytes dsp_memory(uint32_t address, std::size_t count) const;
    // The block writes since the last clear_port_log().
    std::vector<BlockWrite> block_writes() const;
    // Starts the DSP so that a loader's halt shows.
    void start_dsp() const;
    bool dsp_running() const;
};

}  // namespace talvor::loaders

#endif
