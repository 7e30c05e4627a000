// The screens are tested in the look the program gives them.
#include "support/AppLook.h"

QUORVEX_TESTS_IN_APP_LOOK
