// The File menu's Get info (what a picture file holds, through its driver's information entry)
// and File type (the format Save writes). Neither needs an open document.
#pragma once

#include <cstddef>
#include <cstdint>

bool GetInfo();
bool SetFileType();

// "Jan 1,1992" from a DOS date word (day bits 0..4, month 5..8, year - 1980 9..15).
void DosDateText(uint16_t date, char* out, size_t size);
// "12:05pm" from a DOS time word (hours bits 11..15, minutes 5..10): the hour mod 12 with 0
// shown as 12, "pm" from 12 on and for the hour after midnight.
void DosTimeText(uint16_t time, char* out, size_t size);
