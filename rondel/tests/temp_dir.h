/*
 * TempDir makes a unique directory under the system temp directory with mkdtemp and makes it the
 * current directory. Its destructor goes back to the previous directory, gives the owner full
 * permissions again so that a test that locked the directory down can still delete it, and removes
 * it, passing an error_code so that nothing throws. WriteText and ReadText take names relative to
 * the current directory.
 */
#pragma once
// A fresh directory per test, made the current directory (rondel writes its
// files there), removed afterwards.

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

namespace talvor::rondel::testing {

class TempDir {
  public:
    TempDir() {
        std::string templ = (std::filesystem::temp_directory_path() / "rondel-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
        previous_ = std::filesystem::current_path();
        std::filesystem::current_path(path_);
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::current_path(previous_, ec);
        std::filesystem::permissions(path_, std::filesystem::perms::owner_all, ec);
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
    std::filesystem::path previous_;
};

inline void WriteText(const std::string& name, const std::string& text) {
    std::ofstream(name, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& name) {
    std::ifstream in(name, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace talvor::rondel::testing
