// How messages are read: as the design reads them (Big5 bytes, its parts, its errors), or in full
// (texts in UTF-8 from every charset, the message's own text and every attachment, damaged parts
// kept as far as they can be read). One value, handed down from the settings to the message being
// read; the code page the program runs with follows from it.
#pragma once

enum class TReading { Design, Full };

// The code page a reading runs with: UTF-8 for the full reading, whose texts are UTF-8; the system's
// for the design's, whose texts are the code page's bytes.
int ReadingCodePage(TReading reading);
