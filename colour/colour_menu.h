// The Colour menu: a grid of the sixteen palette colours.
#pragma once

void BuildColourMenu();
