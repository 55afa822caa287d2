#pragma once

// The driven program lives with the other test support; this name stays for the tests
// that include it from here.
#include "support/driven_program.h"
