#include "edit/clipboard.h"

// Nothing fills the clipboard until Cut and Copy are built.
void ReleaseClipboard() {}
