// guides: qvscreen --guides CD OUT.png, the rectangles the installer's
// panels and progress bar take, drawn over the CD's own install background
// (in its own palette), for the designer of a background.
#pragma once

// Runs in the CD's folder (the current folder). 0, or 1 with a message on
// standard error.
int guidesRun(const char* out);
