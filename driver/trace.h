#pragma once
// Debug traces of the driver's entry points and port work, to standard error.
#include <string_view>

namespace talvor::driver {

class Trace {
  public:
    explicit Trace(bool enabled) : enabled_(enabled) {}
    bool enabled() const { return enabled_; }
    // Prints the text, adding a line end when it has none.
    void print(std::string_view text) const;
    void printf(const char* format, ...) const __attribute__((format(printf, 2, 3)));

  private:
    bool enabled_;
};

}  // namespace talvor::driver
