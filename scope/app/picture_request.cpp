/*
 * Pulls --picture, --views and --seconds with their values out of the argument list. Every other
 * argument passes through in order for the usual command-line parser. A views list is split on
 * commas into ViewChoice flags. The first bad option stops parsing, with its message in error.
 */
#include "scope/app/picture_request.h"

#include <cmath>
#include <cstdlib>
#include <sstream>

namespace talvor::scope {

bool ParseViewList(const std::string& list, ViewChoice* views, std::string* error) {
    std::istringstream in(list);
    std::string name;
    // Items are split on commas only and not trimmed, so "axes, cursors" fails on " cursors". An
    // empty item between two commas is unknown too.
    while (std::getline(in, name, ',')) {
        if (name == "axes" || name == "grid")
            views->axes = true;
        else if (name == "measurements")
            views->measurements = true;
        else if (name == "cursors")
            views->cursors = true;
        else if (name == "spectrum")
            views->spectrum = true;
        else if (name == "trigger")
            views->trigger_mark = true;
        else {
            *error =
                "unknown view '" + name + "' (axes, measurements, cursors, spectrum or trigger)";
            return false;
        }
    }
    return true;
}

SplitArguments SplitPictureArguments(const std::vector<std::string>& arguments) {
    SplitArguments out;
    PictureRequest request;
    bool picture = false;
    bool views_or_seconds = false;
    for (size_t i = 0; i < arguments.size(); ++i) {
        const std::string& a = arguments[i];
        const bool takes_value = a == "--picture" || a == "--views" || a == "--seconds";
        if (!takes_value) {
            out.rest.push_back(a);
            continue;
        }
        // Only a missing or empty value is refused. Otherwise the next argument becomes the value
        // whatever it is, even another option.
        if (i + 1 >= arguments.size() || arguments[i + 1].empty()) {
            out.error = a + " needs a value";
            return out;
        }
        const std::string& value = arguments[++i];
        if (a == "--picture") {
            picture = true;
            request.file = value;
        } else if (a == "--views") {
            views_or_seconds = true;
            if (!ParseViewList(value, &request.views, &out.error)) return out;
        } else {
            views_or_seconds = true;
            char* end = nullptr;
            // strtod must consume the whole string, so "2s" fails at the "s". "inf" and "nan" fail
            // the finite test.
            const double seconds = std::strtod(value.c_str(), &end);
            if (end == value.c_str() || *end != '\0' || !std::isfinite(seconds) || seconds <= 0 ||
                seconds > 3600) {
                out.error = "--seconds must be a number of seconds above 0 and up to 3600, not '" +
                            value + "'";
                return out;
            }
            request.seconds = seconds;
        }
    }
    // This is checked after the loop, so --views may come before --picture. A repeated --picture
    // keeps the last file.
    if (views_or_seconds && !picture) {
        out.error = "--views and --seconds go with --picture FILE.png";
        return out;
    }
    if (picture) out.picture = request;
    return out;
}

}  // namespace talvor::scope
