// The whole instruction-set definition.
#pragma once

#include "isa/address.h"
#include "isa/cau.h"
#include "isa/dau.h"
#include "isa/fields.h"
#include "isa/formats.h"
#include "isa/names.h"
#include "isa/registers.h"
