// A scripted host for tests of the toolkit's modal loops: switches the emulated PC on in
// graphics mode and plays mouse and key input, one step per mouse query, as the headless front
// end does.
//
// Steps: "move X Y", "down", "up", "key CODE" (the BIOS code in hex), "snap" (keeps the screen
// as it is at that moment), "nop" (lets one more mouse query pass). A step is taken only after a
// mouse query has seen the previous one, so a loop never misses a press or a release.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace toolkit_test {

void PowerOnScreen();
void PlayInput(const std::vector<std::string>& steps);
int Beeps();
std::vector<uint8_t> Screen();  // colour indices, 640 x 480
const std::vector<std::vector<uint8_t>>& Snaps();

}  // namespace toolkit_test
