#include "colour/colour_menu.h"

// Built with the colour settings; until then the bar has no Colour menu.
void BuildColourMenu() {}
