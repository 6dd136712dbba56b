// Save screen: the whole screen written as a picture in the screen-save format.
#pragma once

bool SaveScreen();
