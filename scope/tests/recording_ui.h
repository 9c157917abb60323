/*
 * RecordingUi implements UserInterface by storing every message and question in order and
 * answering from its public fields, so a test can script replies beforehand and check the shown
 * texts afterwards. TempDir creates a unique directory under the system temp path and removes it,
 * with everything in it, when destroyed. WriteText and ReadText move whole files as raw bytes.
 */
#pragma once
// A user interface that records every message and answers from a script,
// and a fresh temporary directory.

#include <unistd.h>

#include <deque>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "scope/app/user_interface.h"

namespace talvor::scope::testing {

class RecordingUi : public UserInterface {
  public:
    void Message(const std::string& text) override { messages.push_back(text); }
    bool AskOkCancel(const std::string& text) override {
        questions.push_back(text);
        // A cancel_after of −1 answers OK forever. With n, the first n questions get OK and later
        // ones Cancel, so 0 cancels the very first question.
        return cancel_after < 0 || static_cast<int>(questions.size()) <= cancel_after;
    }
    bool AskYesNo(const std::string& text) override {
        questions.push_back(text);
        return yes;
    }
    // All three file dialogs return file, which is empty unless a test sets it.
    std::optional<std::string> OpenSettingsFile() override { return file; }
    std::optional<std::string> SaveSettingsFile() override { return file; }
    std::optional<std::string> SavePictureFile() override { return file; }

    // Every text shown, messages and questions alike.
    std::string All() const {
        std::string all;
        for (const auto& m : messages) all += m + "|";
        for (const auto& q : questions) all += q + "|";
        return all;
    }

    std::vector<std::string> messages;
    std::vector<std::string> questions;
    int cancel_after = -1;  // answer Cancel from this many questions on
    bool yes = false;
    std::optional<std::string> file;
};

class TempDir {
  public:
    TempDir() {
        // mkdtemp replaces the six X characters and creates the directory in one step.
        std::string templ = (std::filesystem::temp_directory_path() / "scope-XXXXXX").string();
        path_ = ::mkdtemp(templ.data());
    }
    ~TempDir() {
        std::error_code ec;
        // The error_code overload of remove_all keeps the destructor from throwing.
        std::filesystem::remove_all(path_, ec);
    }
    // Returning a string lets tests concatenate paths directly with string literals.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

inline void WriteText(const std::string& path, const std::string& text) {
    std::ofstream(path, std::ios::binary) << text;
}

inline std::string ReadText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    // A file that cannot be opened reads as an empty string.
    return std::string(std::istreambuf_iterator<char>(in), {});
}

}  // namespace talvor::scope::testing
