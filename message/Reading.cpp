/*
 * Maps a reading to its code page: a fixed one for the full reading, otherwise the system's.
 */
#include "message/Reading.h"

#include "os/CodePage.h"

int ReadingCodePage(TReading reading) { return reading == TReading::Full ? 65001 : os::SystemCodePage(); }
