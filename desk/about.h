// The Desk menu's About box.
#pragma once

bool AboutBox();
