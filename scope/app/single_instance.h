#pragma once
// One scope per title at a time: an exclusive lock on a file, held for the
// life of the process. The kernel drops it when the process ends, however
// it ends, so a crashed scope never blocks the next one.

#include <string>

namespace talvor::scope {

class SingleInstance {
  public:
    // The lock file lives in $TALVOR_SCOPE_LOCK_DIR, else $XDG_RUNTIME_DIR,
    // else the temporary directory.
    static std::string DefaultDirectory();

    SingleInstance() = default;
    ~SingleInstance();
    SingleInstance(const SingleInstance&) = delete;
    SingleInstance& operator=(const SingleInstance&) = delete;

    // False when another process holds the lock named after `title`;
    // otherwise true, holding it (unless no lock file could be made).
    bool Acquire(const std::string& directory, const std::string& title);
    bool held() const { return fd_ >= 0; }
    void Release();

  private:
    int fd_ = -1;
};

}  // namespace talvor::scope
