#include "text/text_tool.h"

// Text entry needs the text tool and a font; until they exist it is never active.
void TextToolKey() {}
void EndTextEntry() {}
void BuildTextMenu() {}
