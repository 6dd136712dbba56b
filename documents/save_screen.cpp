#include "documents/save_screen.h"

// Needs the format drivers; until they exist there is nothing to save the screen with.
bool SaveScreen() { return false; }
