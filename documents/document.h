// The open picture's lifecycle: New, Open, the command-line open, Save, Save as, Close and
// Quit, the question that protects unsaved changes, and the set-up and tear-down every other
// part relies on when a picture is created, opened or closed.
//
// One document at a time. Its open and modified flags are the program's g_document_open and
// g_modified (shell/program_state.h), its file type is the settings block's file-type field
// and its directory the picture directory.
#pragma once

#include <cstdint>

#include "colour/palette.h"

struct ImageBuffer;

constexpr int kDocumentNameBytes = 9;  // 8 characters and the NUL

struct Document {
  ImageBuffer* picture;            // present exactly while g_document_open is set
  char name[kDocumentNameBytes];   // base name without directory and extension; empty: untitled
  uint8_t palette[kPaletteBytes];  // in the DAC while the document is open
  uint8_t colour_map[kPaletteEntries];  // the loaded file's colour index -> document index
};

extern Document g_document;

// File menu commands; each checks its own preconditions (a hot key runs it whatever its mark).
bool NewDocument();
bool OpenDocument();
// Opens the picture named on the command line (a name without a directory is taken from the
// current directory); when it cannot be opened, the error is shown and Open runs.
bool OpenNamedFile(const char* name);
// 1 when a write was attempted, 0 when none was (no document, untitled, overwrite declined).
int SaveDocument();
bool SaveDocumentAs();
// Close and Quit ask before changes are lost; when the user answers "Yes" and the write then
// fails, they stop there and the picture stays open.
bool CloseDocument();
// Clears g_running after the questions (unless the user cancels).
bool QuitProgram();

// After New and Open: the canvas, menu marks, palette and interface colours, tool and drawing
// settings. False (nothing changed but what the caller undoes) when the canvas's work rows
// cannot be allocated.
bool SetUpDocument();
// Close's second half: everything SetUpDocument did undone and the picture freed.
void TearDownDocument();

// The program's title for the host's window: "Tessary 16", and while a picture is open
// " — " and its file name (or "Untitled"), with " *" while it has unsaved changes.
void ShowDocumentTitle();

// Frees the document's picture through the image store (at shutdown).
void ReleaseDocumentPicture();
// The open document's picture, null while none is open.
ImageBuffer* DocumentPicture();
