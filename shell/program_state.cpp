/*
 * Gives the shared state its starting values: nothing running, open or modified.
 */
#include "shell/program_state.h"

uint8_t g_running = 0;
uint8_t g_document_open = 0;
int16_t g_modified = 0;
resources::ResourceHandle g_resource_file = 0;
char g_picture_directory[kDirectorySize] = "";
char g_utility_directory[kDirectorySize] = "";
