// The Desk menu's About box: the version, the maker's notice, the free memory, the processor
// and, while a picture is open, the kind of memory it is kept in, over the "UNI_" picture.
#pragma once

bool AboutBox();
