#include "desk/about.h"

// The About box is not built yet: choosing it does nothing.
bool AboutBox() { return false; }
