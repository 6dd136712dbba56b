#include "documents/document.h"

// Documents come with the format drivers; until then no picture can be created or opened.
bool NewDocument() { return false; }
bool OpenDocument() { return false; }
bool OpenNamedFile(const char*) { return false; }
void ReleaseDocumentPicture() {}
ImageBuffer* DocumentPicture() { return nullptr; }
