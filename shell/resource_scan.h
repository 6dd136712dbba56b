// The start-up pass over every entry of TSYE.RES: the start-up picture, the tool icons, the
// format drivers, the default brush set, menu and message texts, and the fonts.
#pragma once

#include "resources/resource_file.h"

// Always walks the whole file; the entries it cannot use are skipped.
void ScanResources(resources::ResourceHandle handle);
