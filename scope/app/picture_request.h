#pragma once
// The picture options of scope's command line: record for a while, save
// the view as a PNG and end.
//   scope [SETTINGS] --picture FILE.png [--views LIST] [--seconds N]

#include <optional>
#include <string>
#include <vector>

namespace talvor::scope {

// The added views, as --views names them.
struct ViewChoice {
    bool axes = false;
    bool measurements = false;
    bool cursors = false;
    bool spectrum = false;
    bool trigger_mark = false;
};

struct PictureRequest {
    std::string file;
    ViewChoice views;
    double seconds = 2.0;
};

struct SplitArguments {
    std::vector<std::string> rest;  // what the usual command line sees
    std::optional<PictureRequest> picture;
    std::string error;  // not empty: the arguments are wrong
};

// Takes the picture options out of `arguments` (the program name
// excluded). --views and --seconds without --picture are an error.
SplitArguments SplitPictureArguments(const std::vector<std::string>& arguments);

// "axes,measurements": false with the unknown name in `error`.
bool ParseViewList(const std::string& list, ViewChoice* views, std::string* error);

}  // namespace talvor::scope
