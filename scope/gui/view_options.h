#pragma once
// The added views chosen last time, kept in the user's Qt settings (never
// in the acquisition settings file, whose format stays as it is).

#include "scope/app/picture_request.h"

namespace talvor::scope {

struct ViewOptions {
    ViewChoice views;
    bool single_shot = false;
};

ViewOptions LoadViewOptions();
void SaveViewOptions(const ViewOptions& options);

}  // namespace talvor::scope
