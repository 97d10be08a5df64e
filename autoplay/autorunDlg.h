// autorunDlg: the launcher's dialog, AutorunDlg.
//
// Index
//   AutorunDlg ............... the dialog's state (one per process)
//   life .................... AutorunDlgConstruct, OnInitDialog, AutorunDlgDoModal,
//                             AutorunDlgDestroy
//   buttons ................. UpdateButtons, OnInstall, OnPlay, OnDirectX, OnReadme,
//                             OnVerify, OnUninstall, OnExit
//   helpers ................. RunProcess, LoadAutorunConfig, LoadDatabaseBitmap,
//                             LoadButtonPicture, LoadDatabaseIcon, PlayDatabaseSound
//   palette ................. SetPalette, OnQueryNewPalette, OnPaletteChanged
//   drawing and input ....... AutorunDlgPaint, AutorunDlgHandleKey, AutorunDlgHandleMouse
//
// The dialog is a 32-bit RGB window of lib/host (video.h) whose size and
// control positions come from the dialog resource in dialog units, converted
// with the base units of 8-point MS Sans Serif (6 by 13 pixels) and rounded
// as MulDiv rounds: 340 x 234 units give 510 x 380 pixels. The buttons take
// the size of their "U" image (128 x 32), as bitmap buttons size themselves
// to their content.
#pragma once

#include "autoplay/dib.h"
#include "autoplay/icon.h"
#include "lib/config/config.h"

#include <cstddef>
#include <cstdint>
#include <vector>

// Dialog resource and control ids.
enum {
    IDD_AUTORUN_DIALOG = 102,
    IDR_MAINFRAME = 128,
    IDC_INSTALL = 1000,
    IDC_PLAY = 1001,
    IDC_DIRECTX = 1002,
    IDC_UNINSTALL = 1003,
    IDC_EXIT = 1004,
    IDC_README = 1005,
    IDC_PICTURE = 1006,
    IDC_VERIFY = 1007, // shown beside Uninstall while the product is installed
};

// Path and key buffers: longer registry values, keys and command lines are
// refused rather than cut.
constexpr size_t AUTORUN_PATH = 260;
constexpr size_t AUTORUN_PLAY_PATH = 256; // the buffer Play reads "Path" into
constexpr size_t AUTORUN_MESSAGE = 1024;  // the last message box's text slot
constexpr size_t AUTORUN_CAPTION = 256;   // and its caption slot

// Larger members are not loaded (the trace says there is not enough memory).
constexpr long AUTORUN_MAX_MEMBER = 64L * 1024 * 1024;

// Shown for a [Strings] key that AUTORUN.INI does not have.
#define AUTORUN_STRING_ERROR "*STRING ERROR!*"

// The DirectX setup results of the table the dialog reports.
enum {
    DSETUPERR_SUCCESS_RESTART = 1,
    DSETUPERR_SUCCESS = 0,
    DSETUPERR_BADWINDOWSVERSION = -1,
    DSETUPERR_SOURCEFILENOTFOUND = -2,
    DSETUPERR_BADSOURCESIZE = -3,
    DSETUPERR_BADSOURCETIME = -4,
    DSETUPERR_NOCOPY = -5,
    DSETUPERR_OUTOFDISKSPACE = -6,
    DSETUPERR_CANTFINDINF = -7,
    DSETUPERR_CANTFINDDIR = -8,
    DSETUPERR_INTERNAL = -9,
    DSETUPERR_UNKNOWNOS = -11,
    DSETUPERR_USERHITCANCEL = -12,
    DSETUPERR_NOTPREINSTALLEDONNT = -13,
};
constexpr uint32_t AUTORUN_DSETUP_FLAGS = 0x10000A3F;

// The DirectX setup call: window, source directory, flags. The dialog calls
// it through this pointer; by default it is DirectXSetupA, which on this
// system reports DSETUPERR_BADWINDOWSVERSION (the system cannot use it).
// Tests point it elsewhere to see every result reported.
typedef int (*autorun_dsetup_func)(void* window, const char* source, uint32_t flags);
int DirectXSetupA(void* window, const char* source, uint32_t flags);

// One owner-drawn bitmap button.
struct AutorunButton {
    int id = 0;
    const char* caption = "";       // names its images: caption in upper case + U, D, X
    int x = 0, y = 0, w = 0, h = 0; // client pixels
    bool visible = true;
    bool enabled = true;
    bool loaded = false; // the "U" image was found
    dib_image up, down, disabled;
    bool has_down = false, has_disabled = false;
};

enum { AUTORUN_BUTTONS = 7 };

struct AutorunDlg {
    Config config{};
    bool config_ok = false;
    int database = -1;

    int width = 0, height = 0; // client size in pixels
    char title[AUTORUN_CAPTION] = "Quorvale Autorun";

    // The buttons in tab order: Install, Play, DirectX, Readme, Verify,
    // Uninstall, Exit.
    AutorunButton buttons[AUTORUN_BUTTONS];
    int focus = -1;   // index of the focused button, -1 for none
    int pressed = -1; // index of the button held down (mouse or Space)
    int capture = -1; // the button the mouse went down on, -1 for none
    int mouse_buttons = 0;
    bool shift = false;

    // The picture control: background bitmap and its palette.
    bool has_background = false;
    dib_image background;
    bool has_palette = false;
    dib_palette palette;
    dib_palette realized; // what the display was last given
    int query_palette_calls = 0;

    // The current icon: the CD's, or the program's own.
    ico_image icon;
    bool has_icon = false;
    bool icon_from_cd = false;

    // The start-up sound image, kept for the life of the dialog.
    std::vector<uint8_t> sound;

    // The last message box built from [Strings].
    char message[AUTORUN_MESSAGE] = "";
    char caption[AUTORUN_CAPTION] = "";

    autorun_dsetup_func dsetup = DirectXSetupA;

    bool quit = false;
    int exit_code = 0;
    bool dirty = true;           // the window needs painting
    std::vector<uint32_t> frame; // the client area as drawn
};

// Construction: lays out the dialog, opens "AUTORUN.DAT" and loads the
// configuration.
void AutorunDlgConstruct(AutorunDlg* dlg);
// The window and control rectangles from the dialog resource.
void AutorunDlgLayout(AutorunDlg* dlg);
// Everything OnInitDialog sets up; then UpdateButtons. Returns 1.
int OnInitDialog(AutorunDlg* dlg);
// Opens the window, runs the dialog until it quits, returns the exit code.
int AutorunDlgDoModal(AutorunDlg* dlg);
// Releases the bitmap, palette, configuration and databases.
void AutorunDlgDestroy(AutorunDlg* dlg);

int LoadAutorunConfig(AutorunDlg* dlg);
void UpdateButtons(AutorunDlg* dlg);
void OnInstall(AutorunDlg* dlg);
void OnPlay(AutorunDlg* dlg);
void OnDirectX(AutorunDlg* dlg);
void OnReadme(AutorunDlg* dlg);
void OnUninstall(AutorunDlg* dlg);
void OnVerify(AutorunDlg* dlg);
void OnExit(AutorunDlg* dlg);
// Runs the handler of a control id (a click on that button).
void AutorunDlgCommand(AutorunDlg* dlg, int id);

// Starts a program (program and/or command line, working directory or null).
// With wait, waits until it has ended and stores its exit status in *status
// when given. 1 when it started; 0 after showing ErrCreateProcess.
int RunProcess(AutorunDlg* dlg, const char* program, const char* cmdline, const char* dir, int wait,
               int* status = nullptr);

// A button picture: the archive's member NAME.BMP (INSTALLU.BMP ...) when
// it is there, decodes and has the size of the built-in picture NAME;
// otherwise, after a trace line, the built-in one. 1, or 0 when neither is
// there.
int LoadButtonPicture(const char* name, dib_image* out);

// A BMP member of the archive: 1 and the picture (and its palette, count 0
// when it has none), or 0 after a trace line.
int LoadDatabaseBitmap(const char* name, dib_image* bitmap, dib_palette* palette);
// An ICO member of the archive: 1 and its images, or 0.
int LoadDatabaseIcon(const char* name, ico_file* icon);
// Starts a WAV member of the archive playing; the image is kept in *image.
// 1 when it plays, 0 otherwise.
int PlayDatabaseSound(const char* name, int flags, std::vector<uint8_t>* image);

void SetPalette(AutorunDlg* dlg, const dib_palette* palette);
int OnQueryNewPalette(AutorunDlg* dlg, bool palette_changed_message = false);
// window: the id of the window that changed the palette (0 for the dialog,
// a control id for a child, anything else for another program's window).
void OnPaletteChanged(AutorunDlg* dlg, int window);

// Dialog units to pixels for 8-point MS Sans Serif (MulDiv rounding).
int AutorunDluToPixelsX(int units);
int AutorunDluToPixelsY(int units);

// Draws the client area into dlg->frame (width x height, 0x00RRGGBB).
void AutorunDlgPaint(AutorunDlg* dlg);
// Input: a key event (video.h key numbering) and the mouse state.
void AutorunDlgHandleKey(AutorunDlg* dlg, int code, bool down);
void AutorunDlgHandleMouse(AutorunDlg* dlg, int x, int y, int buttons);

// The text of a [Strings] key (AUTORUN_STRING_ERROR when absent).
const char* AutorunString(AutorunDlg* dlg, const char* key);
// Formats ErrCreateProcess safely: only "%s" (file name, then extension)
// and "%%" are replaced; other '%' sequences stay as they are.
void AutorunFormat2(char* out, size_t size, const char* format, const char* a, const char* b);
// _splitpath's file name and extension of a program name.
void AutorunSplitName(const char* path, char* fname, size_t fsize, char* ext, size_t esize);
