#pragma once

#include <tesseract/baseapi.h>

// Sends the engine's diagnostics ("Estimating resolution as ...", complaints
// about missing data) to /dev/null instead of standard error, which carries
// only the program's own reports; the engine's failures reach us as return
// values. Set before each Init, which reads it while it loads.
inline void silence_diagnostics(tesseract::TessBaseAPI& engine)
{
    engine.SetVariable("debug_file", "/dev/null");
}
