#include "text/text_tool.h"

// Text entry needs the text tool and a font; until they exist it is never active.
bool TextToolKey() { return false; }
void EndTextEntry() {}
void BuildTextMenu() {}
bool StartTextAtClick(Point, uint16_t) { return false; }
