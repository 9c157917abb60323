#pragma once
// The About box lives with the help dialogs.
#include "scope/gui/dialogs/help_dialogs.h"
