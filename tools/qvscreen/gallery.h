// gallery: qvscreen's page of controls: a typed field, a list with a coupled
// scroll bar, a progress bar filling with the clock and Tab moving the
// focus, on a darkened panel over the CD's background.
#pragma once

// Shows the page over the current screen until Close or Esc; the panel's
// window is deleted again and the screen behind it put back. titleFont and
// textFont are pyx font numbers.
void galleryPanel(int titleFont, int textFont);
