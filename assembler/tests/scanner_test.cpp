#include "assembler/tests/test_support.h"
