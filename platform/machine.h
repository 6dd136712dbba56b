// The emulated PC as a whole: switching it on reads the machine's settings from the
// environment (TSYE_DOS_KB, TSYE_EMS_KB, TSYE_XMS_KB, TSYE_DRIVE_*, TSYE_LPT*, and TSYE_MOUSE=0
// for a machine without a mouse driver) and resets every device.
#pragma once

namespace machine {

void PowerOn();
void PowerOff();  // flushes the printer ports, releases the drivers' memory

}  // namespace machine
