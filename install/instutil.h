// instutil: the installer's helpers over the install script.
//
// Index
//   texts ............... getString, getStringOr, convertNewLines
//   install types ....... initInstTypes, checkRegistryNames
//   macros .............. expandMacro
//   messages ............ sprintfBox, showStringBox, instSetMessageFunc
//   paths ............... joinPath
//   formats ............. formatFits
//   debug lines ......... instDebugPrintf, instSetDebugFunc
//   progress bar ........ progressInit, progressUpdate, progressClose, progressFraction
//
// Routines return 1 for success and 0 for failure unless stated.
#pragma once

#include <cstddef>
#include <cstdint>

#include "install/settings.h"

// The text shown in place of a missing or empty [Strings] entry.
constexpr const char* INST_STRING_ERROR = "*STRING ERROR!*";

// The [Strings] text for key with every backslash-n turned into a line feed
// (converted in place once, so asking twice gives the same text), or
// INST_STRING_ERROR when the key is missing or empty. The text belongs to
// settings and stays valid until settingsClose.
const char* getString(const char* key);

// getString for a text that has a built-in default: fallback when the CD's
// [Strings] has no such key or leaves it empty.
const char* getStringOr(const char* key, const char* fallback);

// Turns every backslash followed by 'n' into one line feed, in place, and
// returns text (null stays null). length is the text's current length (the
// conversion stops at the terminator if that comes first). The work is done
// in a 256-byte buffer: a text longer than 255 characters is cut to its
// first 255 characters, converted.
char* convertNewLines(char* text, int length);

// Reads [Install] InstallTypes and each type's file list (its s= line) and
// display text (FullName) into instTypes and numInstTypes. 0, after a message
// box, when the script names no type or 16 or more (numInstTypes is then 0).
// A file list that is not in the database is reported in a message box that
// names the list and the type ("Could not find <list> in database file.",
// or "<list> in the database file is damaged." when the archive lists it
// but cannot give it, and a line naming the type); that type then has size
// 0.
//
// FullName is a printf format that receives the size in millions of bytes
// (times 1.13) as one double. It comes from the CD, so it is checked first
// (formatFits with "f": at most one floating conversion, %% allowed); a type
// whose FullName is missing or refused gets the display text
// "<name> (<size> MB)" instead, with one decimal.
int initInstTypes(void);

// The names of [Registry Settings] that become registry key levels
// (Company, Title, Executable, Version) must each be one level: a value
// that holds a backslash, a slash, ".." or a control character
// (placeRegistryName) would make keys the uninstaller cannot tell apart from
// other products' and refuses to remove. 1 when every one that is set is
// fit; otherwise 0 after a message box naming the key, its value and why.
int checkRegistryNames(void);

// Copies src into dest (destSize bytes) with the first "%os%" replaced by
// "WIN". 1 when src contained "%os%", 0 otherwise. A result longer than
// destSize - 1 characters is cut. dest must not overlap src.
int expandMacro(char* dest, size_t destSize, const char* src);

// Formats into a 1024-byte buffer (longer texts are cut) and shows the text
// in a modal message box: on the screen while the window system runs
// (win_msg at 150, 200 in white with a shadow, the cursor shown for it),
// otherwise through the message function. Returns the length of the text.
int sprintfBox(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Shows the [Strings] text key in a message box (sprintfBox), with arg (a
// path, or null) as its one argument. A text whose conversions do not fit
// that argument is shown as it stands. Returns the length shown.
int showStringBox(const char* key, const char* arg);

// out = dir, a backslash unless dir is empty or ends with one, and name.
// 0 (and out empty) when the result does not fit outSize bytes.
int joinPath(char* out, size_t outSize, const char* dir, const char* name);

// The message function: receives each finished message-box text that is not
// shown on the screen. The default writes it to standard error. Null restores
// the default; returns the one that was in place.
typedef void (*instMessageFunc)(const char* text);
instMessageFunc instSetMessageFunc(instMessageFunc f);

// Checks a printf format that comes from the script before it is used with
// the arguments described by kinds, one letter per argument in order:
//   'i' an int-sized integer or character (d i u o x X c, h and hh allowed)
//   'l' a long integer (the same with the l modifier)
//   'f' a double (a A e E f F g G, l allowed)
//   's' a text (s)
// 1 when every conversion reads the next argument of its kind (fewer
// conversions than arguments is fine), %% appears only as itself, and no
// conversion takes its width or precision from an argument (*), names an
// argument by position ($), or writes through one (%n). Widths and
// precisions above 255 are refused too. 0 otherwise, and for a null format.
int formatFits(const char* format, const char* kinds);

// Debug lines of the installer modules. They are formatted (at most 255
// characters) and given to the debug function, by default the window
// system's debug_printf; with a null function they are dropped. Returns the
// formatted length, or 0 when dropped.
typedef void (*instDebugFunc)(const char* text);
void instSetDebugFunc(instDebugFunc f);
int instDebugPrintf(const char* format, ...) __attribute__((format(printf, 1, 2)));

// ---- Progress bar ------------------------------------------------------------
// The copy's progress bar on the screen: the status bar "Progress" of the
// current window, filled from the empty image to the full one.

// Makes the bar in the current window (centred, 50 pixels above its bottom)
// from the two pictures, sets it to 0 and returns 1. 0 when either name is
// null or empty, when there is no current window, or when a picture cannot
// be loaded or the two differ in size; progressUpdate then only keeps the
// fraction.
int progressInit(const char* emptyImage, const char* fullImage);
// Moves the bar to written / total (computed in double precision, kept as a
// float; more than 1 when total understates the copy). A total of 0 gives 1
// once anything was written, 0 before. The bar is drawn again only when the
// filled part changes by a pixel, so a call costs a division and a compare.
// The bar shows the fraction just set (the status bar is given it as both
// ends of its span, so it never lags one update behind).
void progressUpdate(uint32_t written, uint32_t total);
// Releases the bar. The last fraction is kept (it starts at 0 and is never
// reset, as the bar always was).
void progressClose(void);
// The fraction last set by progressUpdate.
float progressFraction(void);

// ---- Translucent drawing (instutil_draw.cpp) -----------------------------------
// The panels' look: every effect shades the pixels already in a buffer
// through the colour library's intensity table, so it works over any
// picture. A factor f applied to a pixel p gives intensityColorTable[p][L]
// with L = trunc(f * 65536) >> 9 (computed from the float): 1.0 is level
// 128 and leaves p as it is, 0.5 is 64, 0.6 76, 0.65 83, 0.8 102, 1.3 166.
// Levels are held to 0..255, the table's rows.
//
// The drawing routines take the buffer's row length (pitch) and its number
// of rows, and change only pixels inside it: a box or line that reaches
// past the buffer is cut at its edges.

// The intensity level of a factor (see above).
int intensityLevel(float f);
// Applies f to every pixel of a width x height block.
void dimBuffer(unsigned char* buffer, int pitch, int width, int height, float f);
// Applies f to every pixel of the line from (x1, y1) to (x2, y2), both ends
// included, each pixel once.
void drawTranslucentLine(unsigned char* buffer, int pitch, int rows, int x1, int y1, int x2, int y2,
                         float f);
// The outline of the w x h box at (x, y): top and left edges with f1, bottom
// and right with f2, in the order top, bottom, left, right (corners are
// shaded twice). Nothing for a width or height below 1.
void drawTranslucentBox(unsigned char* buffer, int pitch, int rows, int x, int y, int w, int h,
                        float f1, float f2);
// border nested outlines, each one pixel further in: sunken with f1 < 1 <
// f2, raised the other way. Outlines with no room left are not drawn.
void bevelBox(unsigned char* buffer, int pitch, int rows, int x, int y, int w, int h, int border,
              float f1, float f2);
// A managed window (created as createWindow does, in black, not current)
// whose background is the screen area behind it taken from the current
// window, shaded by dim and framed with a raised three-pixel bevel (1.3 and
// 0.8). 1, or 0 for a null name, without a current window or when the
// window cannot be made.
int createDimmedWindow(const char* name, int x, int y, int w, int h, float dim, int flags);
// A button of the current window (windowAddButton with BUTTON_TRANSPARENT)
// whose images are the window's pixels under it, bevelled raised (normal)
// and sunken (pressed) with border 2. Its whole rectangle takes clicks.
// pitch is the caller's row length of the current window; the window's own
// is used. 1, or 0 when the button cannot be made.
int windowAddTranslucentButton(const char* name, int x, int y, int w, int h, int flags, int pitch);

// The panels' own pieces, shared by every screen drawn in their look.
// Their colours, as 15-bit RGB values for RGB2Index.
enum {
    RGB_BLACK = 0x0000,
    RGB_WHITE = 0x7FFF,
    RGB_LIGHT_GREY = 0x6F7B,
    RGB_LIGHTER_GREY = 0x6B5A,
    RGB_LIGHT_YELLOW = 0x7FEB,
};
// bevelBox round the box (x, y, w, h) of the current window's buffer.
void windowBevel(int x, int y, int w, int h, int border, float f1, float f2);
// A translucent button of the current window with its label in the panels'
// text style (white with a shadow) and func called with arg: 1, or 0 when
// the button cannot be made.
int windowAddPanelButton(const char* name, int x, int y, int w, int h, const char* label,
                         void (*func)(int arg, int event), int arg);
// Presses and releases the button named like the focused control, if any.
void pressFocusedButton(void);
// The focus-control input routine of a panel button: Enter and space press
// it, Up and Left move the focus back, Down and Right on. Returns key.
int panelButtonInput(int key);
