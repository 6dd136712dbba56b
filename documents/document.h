// The open picture's lifecycle: New, Open, the command-line open, Close and the picture's release.
#pragma once

struct ImageBuffer;

bool NewDocument();
bool OpenDocument();
// Opens the picture named on the command line (a name without a directory is taken from the
// current directory).
bool OpenNamedFile(const char* name);
// Frees the document's picture through the image store (at shutdown).
void ReleaseDocumentPicture();
// The open document's picture, null while none is open.
ImageBuffer* DocumentPicture();
