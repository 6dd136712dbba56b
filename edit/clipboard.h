// The clipboard's picture and mask.
#pragma once

// Frees the clipboard picture through the image store.
void ReleaseClipboard();
