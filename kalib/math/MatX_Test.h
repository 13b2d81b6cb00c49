// The general-matrix self-test is kaMatX::Test. For checking the self-test
// itself: when set, kaMatX_testTamper is called with the warning text of each
// check and the result under test just before it is compared, so that a test can
// break one operation's result and see exactly that warning. Null in normal use.
#pragma once

#include "kalib/math/MatX.h"

extern void (*kaMatX_testTamper)(const char *warning, kaMatX &result);
