// panels: the installer's panels and the installation they run.
//
// Index
//   state ............... currentState, PANEL_*
//   the screen seam ..... InstallUi, panelsSetUi, panelsUi, installScreenUi
//   install panel ....... panelInstall, doButtonProc, installPanelNext (the checks of Next)
//   file transfer ....... transferFiles, transferFile, fileListOpen, fileListReadLine,
//                         fileListEntryIsSafe, fileListLogBytes, TRANSFER_BLOCK,
//                         TRANSFER_PIECE
//   installing panel .... panelInstalling, copyUninstallToWindows
//   finish panel ........ panelFinish
//   text panels ......... TEXT_PANEL_*, textPanelFile, textPanelLoad, textPanelNormalize,
//                         panelLicense, panelReadme
//   outcome ............. installFailures, installRefused, rollBackInstall
//
// The installation is one sequence of steps whatever shows it: the panels
// on the 640x480 screen, or setup /S with no screen at all. Everything the
// steps do on the screen (the background picture, the mouse cursor, the
// progress bar, the Escape key and the cancel question) goes through one
// table of routines, InstallUi, with a screen side (installScreenUi) and an
// unattended side (install/unattended). Message boxes go through sprintfBox
// (install/instutil), which has its own seam.
//
// Results: 1 for success and 0 for failure unless stated.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- State -----------------------------------------------------------------

// The panel result codes, the value of currentState when a panel returns.
enum {
    PANEL_NO_BOX = 0,    // the finish panel's box cannot be made
    PANEL_QUIT = 1,      // the user quit, or cancelled and everything was rolled back
    PANEL_NO_WINDOW = 2, // the install panel's window cannot be made
    PANEL_DONE = 3,      // Next accepted, files installed, finish acknowledged
};

// 0 while a panel runs; its result afterwards. transferFiles sets it to
// PANEL_QUIT when the user cancels.
extern int currentState;

// ---- The screen seam ---------------------------------------------------------

struct InstallUi {
    // Shows the picture name over the whole screen in its own palette; an
    // empty name shows nothing.
    void (*showBackground)(const char* name);
    // Hide and show the mouse cursor (hidden for the whole copy).
    void (*hideMouse)(void);
    void (*showMouse)(void);
    // A step of the installation begins: "Copying files" and the like, one
    // line without a line end (a debug line on the screen).
    void (*step)(const char* text);
    // The progress bar, with the contracts of progressInit, progressUpdate and
    // progressClose (install/instutil). progressUpdate runs once per block of
    // the copy: it must cost far less than copying one block.
    int (*progressInit)(const char* emptyImage, const char* fullImage);
    void (*progressUpdate)(uint32_t written, uint32_t total);
    void (*progressClose)(void);
    // A notice that asks nothing (the progress bar could not be made).
    void (*notice)(const char* text);
    // Runs once per block of the copy, before the block's progress: 1 when
    // the user asked to stop (Escape). Must cost far less than a block.
    int (*pollCancel)(void);
    // The cancel question (the [Strings] text InstallCancelStr): 1 for yes.
    int (*askCancel)(const char* question);
    // Asked once after the steps that follow the copy: 1 when a request to
    // stop came meanwhile (it is then the copy's cancel). May be null.
    int (*stopRequested)(void);
};

// The screen side: the window system's routines.
extern const InstallUi installScreenUi;

// Chooses the side the steps use; null puts the screen side back. Returns
// the one that was in place.
const InstallUi* panelsSetUi(const InstallUi* ui);
const InstallUi* panelsUi(void);

// ---- Install panel -------------------------------------------------------------

// The install panel on the screen (panels_screen.cpp): a darkened box over
// the install background with the install types, the drives with room for
// the selected type, the folder, Exit and Next. Keys: Tab and Shift+Tab move
// the focus (types, drives, folder, Exit, Next), arrows move in a list or
// between buttons, Enter or space presses the focused button, Enter in the
// folder is Next, Esc, Alt+X and Alt+F4 are Exit. Next goes through
// installPanelNext. PANEL_DONE (Next accepted), PANEL_QUIT (Exit) or
// PANEL_NO_WINDOW. Needs the toolkit running with the Main window current.
int panelInstall(void);

// The buttons' routine of the install and finish panels: value 0 OK, 1 Next,
// 2 Exit; a press takes the focus to the button, a release acts.
void doButtonProc(int value, int event);

// What Next does once the user has chosen (the panel and setup /S both call
// it): install type type (an index of instTypes; out of range is type 0),
// drive line driveLine of that type's drive list (out of range is line 0),
// and dirText, the directory box's text.
//  1. No drive in the type's list: ErrNoDrivesFree, 0.
//  2. dirText with a drive ("E:\X"): that drive must answer the free-space
//     query (else ErrNoDrive, 0) and have the type's size x 1.13 free (else
//     ErrFreeSpace with the letter as typed, 0); the destination is dirText.
//     Otherwise the destination is the listed drive's letter, a colon, a
//     backslash unless dirText starts with one, and dirText.
//  3. A destination longer than 259 characters: ErrCreateDir with the text, 0.
//  4. The destination must be a place a product may lie (placeProductFolder
//     of tools/qvuninst/places.h, with sourcePath as the folder setup reads
//     from: not a drive's root, the CD, the Windows, Programs or Start menu
//     folder, nothing outside the machine, no "..", no control character);
//     else ErrFolderRefused with the folder and the reason, 0. "/" counts as
//     "\" and the folder is taken in its normal form.
//  5. An uninst.log in the folder: another product's (its Program: line is
//     not [Install] Title) or one that cannot be read refuses the folder
//     (ErrFolderRefused naming that product), 0; this product's makes the
//     installation a reinstall: the new log takes its entries over when it
//     closes (uninstClose) and the files it copied are the product's own.
//  6. Files of the type's list that stand in the folder and are not the
//     product's own: asked about (panelsSetReplaceAnswer), 0 when refused.
//  7. installType and destPath are set, the failure count starts again from
//     0, the uninstall log is opened with [Install] Title, and the
//     destination folder is made (its failure shows later, in the copy).
//     Returns 1.
int installPanelNext(int type, int driveLine, const char* dirText);

// What installPanelNext does when the folder holds files of the type's list
// that this product did not install: -1 ask on the screen (AskReplaceFiles,
// the default), 0 refuse with a message (setup /S), 1 go on (setup /S
// /OVERWRITE). Such files are kept aside and put back by the uninstall and
// the roll-back.
void panelsSetReplaceAnswer(int answer);

// ---- File transfer ---------------------------------------------------------------

// The unit of the progress bar and of the Escape poll.
constexpr uint32_t TRANSFER_BLOCK = 8192;
// The most one system call moves: 128 blocks.
constexpr size_t TRANSFER_PIECE = 128 * size_t(TRANSFER_BLOCK);

struct db_file;

// A file list entry (the text after d= or f=) that stays inside the folder
// it is taken from: not empty, no leading separator, no drive, no ".."
// component. 1 or 0.
int fileListEntryIsSafe(const char* path);

// Reads one list line of at most size - 1 (259) characters without its line
// end. 1 for a line, 0 at the end, -1 for a longer line (skipped whole: a
// cut path names another file).
int fileListReadLine(db_file* list, char* line, int size);

// Opens install type type's file list (its List key, %os% expanded) from
// install.dat; null when the type has none or the member is missing.
db_file* fileListOpen(int type);

// The bytes the d= and f= lines of install type type's list add to the
// uninstall log when installed into destPath (at most: a folder that
// exists is not logged). 0 when the list cannot be opened.
uint64_t fileListLogBytes(int type);

// Copies one file as the transfer does: source (named entry in ErrReadFile;
// a plain file of the installer's folder) into a new file that takes dest's
// place once whole, in blocks with the Escape poll and the progress of the
// screen seam, *written counting on towards total. The failures show their
// messages as in the transfer; a write that fails or is cancelled leaves
// dest as it was. Logs "Copied" when an uninstall log is open. 1 copied, 0
// failed, -1 cancelled.
int transferFile(const char* source, const char* entry, const char* dest, uint64_t* written,
                 uint32_t total);

// Copies the chosen type's file list into destPath: d= lines make folders,
// f= lines copy files from the installer's folder, each logged in the
// uninstall log. A file standing at a target that the product did not
// install is first kept aside (places.h) and logged as KeptFile. Sets
// currentState to PANEL_QUIT when the user cancels (the partial file is
// removed), and, before copying anything, when the list's entries would take
// the uninstall log past UNINST_LOG_MAX (a message box says so). Every entry
// that fails shows its message and counts in installFailures.
void transferFiles(void);

// ---- Installing panel ---------------------------------------------------------------

// Copies (transferFiles), then, unless cancelled, writes the registry entries
// and shortcuts and places the uninstaller; closes the uninstall log (moved
// into destPath in every case) and, after a cancel, rolls everything back
// from it (rollBackInstall). PANEL_DONE, or PANEL_QUIT after a cancel (see
// installLeftovers for what the roll-back left). Missing [Registry Settings]
// values are named in their message and count as a failure: the product then
// has no Uninstall entry.
int panelInstalling(void);

// Writes the archive member qvuninst.exe unchanged to the Windows directory.
// 0 after ErrUninstOpen or ErrUninstWrite.
int copyUninstallToWindows(void);

// The finish panel: a darkened box with [AllDone] Message and OK (or Esc).
// When items could not be installed it says how many instead and then asks
// whether to remove what was installed; yes rolls back (rollBackInstall).
// PANEL_DONE, PANEL_QUIT after a roll-back, PANEL_NO_BOX when the box cannot
// be made.
int panelFinish(void);
// The finish panel's text: [AllDone] Message, or with failed items
// ErrNotInstalled with their number (ErrNotInstalledOne for one, when the
// script has it; plain English texts when it has neither).
void finishMessage(int failed, char* message, size_t size);

// ---- Text panels -------------------------------------------------------------------

// The two optional text panels: the licence before the install panel
// ([License] TextFile) and the readme after the finish panel ([Readme]
// TextFile). Their texts are members of install.dat in the Windows code page.
enum { TEXT_PANEL_LICENSE = 0, TEXT_PANEL_README = 1 };

// The member the script names for the panel, or null when the script has
// none (no section, or an empty TextFile): then the panel is not shown.
const char* textPanelFile(int which);

// Reads the panel's member as text (textPanelNormalize applied): a tracked
// buffer (myfree), or null when the member cannot be read.
char* textPanelLoad(const char* member);

// The message box of a text that cannot be read: [Strings] ErrTextFile with
// the member's name (plain English when the CD has no such text).
void textPanelError(const char* member);

// Makes the bytes of a text file fit for the panel, in place, returning the
// new length: CR LF and a lone CR become LF, a tab four spaces' worth of one
// space (the tab is made one space: the panel keeps no columns), a leading
// UTF-8 byte order mark and every other control byte (NUL included) are
// dropped. The result is NUL-terminated within size + 1 bytes.
size_t textPanelNormalize(char* text, size_t size);

// The licence panel on the screen: the script's [Install] Title over the
// text in a scrolling box, Decline and Accept. Up, Down, Page Up, Page Down,
// Home, End and the arrow buttons scroll; Tab, Left and Right move between
// the buttons; Enter or space presses one; Esc is Decline. PANEL_DONE
// (Accept), PANEL_QUIT (Decline), PANEL_NO_WINDOW (no window, or the text
// cannot be read: ErrTextFile names it).
int panelLicense(void);

// The readme panel: the same box with OK alone (Esc is OK too). PANEL_DONE,
// or PANEL_NO_WINDOW as above.
int panelReadme(void);

// ---- Outcome ---------------------------------------------------------------------------

// The number of items of the last installation that could not be installed:
// folders, files, a missing file list, registry entries, the uninstaller,
// the uninstall log. 0 when everything is in place.
int installFailures(void);

// 1 when the last transfer was refused before copying (its uninstall log
// would have passed UNINST_LOG_MAX) and so ended as PANEL_QUIT without a
// cancel; 0 otherwise.
int installRefused(void);

// Removes what the last installation made, in this process, with the
// uninstaller's own rules (tools/qvuninst: uninstRunFor) and without its
// question: the files, folders, shortcuts, desktop entries and registry keys
// its uninstall log names, the log itself (in the destination, or still at
// its temporary place when it could not be moved), and the uninstaller's copy
// when no product names it any more. 1 when nothing is left; otherwise 0
// after one message naming what is left (installLeftovers counts it).
int rollBackInstall(void);

// The number of items the last roll-back could not remove; 0 after a clean
// one, and before any. A cancelled installation is "nothing left" only when
// this is 0.
int installLeftovers(void);
