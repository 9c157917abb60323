#pragma once
// Claims on I/O port ranges, so that no two drivers use the same ports. A
// claim is an advisory lock on the port numbers' bytes of one claims file:
// overlapping claims conflict, and a claim dies with the process holding it
// (nothing is left behind by a crash).
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace talvor::platform {

struct PortRange {
    uint32_t start = 0;
    uint32_t length = 0;
};

class PortClaim {
  public:
    struct Outcome {
        std::unique_ptr<PortClaim> claim;  // set when every range was taken
        bool conflict = false;             // another holder has some of the ports
        std::string error;                 // the claims file itself failed
    };
    // All ranges or none. Ranges of one claim may overlap each other.
    static Outcome take(const std::string& claims_file, const std::vector<PortRange>& ranges);

    ~PortClaim();  // releases
    PortClaim(const PortClaim&) = delete;
    PortClaim& operator=(const PortClaim&) = delete;

  private:
    explicit PortClaim(int fd) : fd_(fd) {}
    int fd_;
};

}  // namespace talvor::platform
