#pragma once
// Board and keys through the acquisition library.

#include "rondel/board.h"

namespace talvor::rondel {

class ZelkanBoard : public Board {
  public:
    int32_t SetBaseIo(int32_t port) override;
    int32_t Init(int32_t channels, int32_t ch_buf_pts, int32_t ncount, float filter_coeff,
                 float filter_scale, const int32_t* channel_list) override;
    int32_t Start() override;
    int32_t Stop() override;
    int32_t Close() override;
    int32_t IsReady() override;
    int32_t GetData(int32_t which, void* dest, int32_t bytes) override;
    std::string LastFailure() const override { return failure_; }

  private:
    // Clears the record of failed requests before a library call.
    void Begin();
    // Takes the record after it: any request that failed in the call.
    int32_t End(int32_t result);

    std::string failure_;
};

class ConsoleKeys : public Keys {
  public:
    int32_t Wait() override;
    int32_t Check() override;
};

}  // namespace talvor::rondel
