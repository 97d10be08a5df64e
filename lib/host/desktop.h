// host desktop: the user's desktop menu, by the freedesktop conventions.
//
// Where a product's Start-menu shortcut is made, the host also writes a
// desktop entry (the menu item of a Linux desktop) and its icon, and takes
// them away again when the product is removed. All of it lives in the user's
// data folder, never in the machine root:
//
//   $XDG_DATA_HOME/applications/<id>.desktop
//   $XDG_DATA_HOME/icons/hicolor/<N>x<N>/apps/<id>.png
//
// $XDG_DATA_HOME is taken when it is an absolute path, otherwise
// $HOME/.local/share (a relative value is ignored, as the XDG rules say).
// Nothing is written when neither is known, or when QV_DESKTOP is "0"
// ("no", "off" and "false" in any case count too).
//
// Index
//   switch and places ..... host_desktop_enabled, host_desktop_dir, host_desktop_place
//   names ................. host_desktop_id, host_desktop_icon_size_ok
//   targets ............... host_desktop_target_kind
//   writing ............... HostDesktopEntry, host_desktop_entry_text,
//                           host_desktop_write_entry, host_desktop_write_icon,
//                           host_desktop_refresh
//   reading, removing ..... host_desktop_parse_key, host_desktop_read_key,
//                           host_desktop_entry_belongs, host_desktop_same_id,
//                           host_desktop_remove
//
// What an entry holds (freedesktop desktop entries of version 1.4, the newest
// that desktop-file-validate of Debian 12 knows; nothing later is used):
//   Type=Application, Version=1.4, Name (the shortcut's text in UTF-8; one
//   that does not already name the product, ASCII letters compared without
//   case, gets the product's name before it: "Demo Game - Read Me", so the
//   menu tells one game's "Read Me" from another's),
//   Exec, TryExec (programs), Path (the working folder), Icon,
//   Terminal=false, Categories=Game;
// Exec starts the target the way the launcher starts a program (host_run's
// rules): the DOS path is mapped to the host path, and X.EXE that does not
// exist but X does and is executable is X. A target that exists but is not
// executable is a document and opens with xdg-open, the desktop's viewer for
// its kind. When QV_ROOT names the machine, a program is started as
// "env QV_ROOT=<root> <program>" so that a kit program started from the menu
// finds the machine it was installed in. Every argument is quoted by the
// rules of the Exec key (double quotes where a reserved character appears,
// with \" \` \$ \\ inside), "%" is doubled, and the whole value is then
// escaped as a string value. Texts that cannot be written so (host paths
// that are not UTF-8, control characters) refuse the entry: the menu shows
// nothing rather than a wrong program.
//
// Results: 0 (HOST_OK) for success, a negative HOST_E* code for failure,
// unless a comment says otherwise.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

enum {
    HOST_DESKTOP_NONE = 0,
    HOST_DESKTOP_ENTRY = 1, // a .desktop file directly in the applications folder
    HOST_DESKTOP_ICON = 2,  // a .png file in icons/hicolor/<N>x<N>/apps
};

enum {
    HOST_DESKTOP_PROGRAM = 1,  // a file the host can run
    HOST_DESKTOP_DOCUMENT = 2, // a file that opens with the desktop's viewer
};

// 1 when desktop entries are to be written: QV_DESKTOP does not turn them off
// and the user's data folder is known. 0 otherwise.
int host_desktop_enabled(void);

// The folder of the entries (HOST_DESKTOP_ENTRY) or of the icon theme
// (HOST_DESKTOP_ICON: $XDG_DATA_HOME/icons/hicolor) as a host path, whether
// or not it exists yet. HOST_ENOENT when the data folder is unknown,
// HOST_ERANGE when out is too small.
int host_desktop_dir(int kind, char* out, size_t outsize);

// What a host path names: HOST_DESKTOP_ENTRY for a name ending in ".desktop"
// whose folder is the applications folder, HOST_DESKTOP_ICON for a name
// ending in ".png" in icons/hicolor/<N>x<N>/apps, HOST_DESKTOP_NONE for
// anything else (a relative path, a ".." component, another folder). Folders
// are compared after resolving their links; the last component is the entry
// itself and is not followed.
int host_desktop_place(const char* native);

// The desktop file id (the file name without ".desktop", and the icon's
// name) of one shortcut of one installation: the maker, the product and the
// shortcut's text made into lower-case letters, digits and "_", then eight
// hex digits of a hash of all three and the destination folder (ASCII letters
// compared without case, "/" as "\", trailing separators dropped), joined with
// "-". Two products, or one product installed in two folders, never share an
// id; installing again into the same folder gives the same one. Returns the
// length or HOST_ERANGE.
int host_desktop_id(const char* maker, const char* product, const char* shortcut,
                    const char* destination, char* out, size_t outsize);

// 1 for the icon sizes the hicolor theme has folders for (16, 22, 24, 32,
// 36, 48, 64, 72, 96, 128, 192, 256, 512), 0 for others.
int host_desktop_icon_size_ok(int size);

// HOST_DESKTOP_PROGRAM or HOST_DESKTOP_DOCUMENT for the target (DOS path) of
// a shortcut, by host_run's rules; HOST_ENOENT when there is nothing.
int host_desktop_target_kind(const char* target_dos);

// One menu item.
struct HostDesktopEntry {
    const char* name;    // the shortcut's text (the CD's code page or UTF-8)
    const char* target;  // DOS path of the program or document
    const char* workdir; // DOS path of its working folder; null or "": the target's folder
    const char* icon;    // icon name; null or "": the theme's icon for the kind
                         // ("applications-games" or "text-x-generic")
    const char* product = nullptr; // the product's name; null or "": none (see Name)
};

// The text of the entry's file. HOST_ENOENT when the target or the folder is
// missing, HOST_EINVAL when a text cannot be written (see above).
int host_desktop_entry_text(const HostDesktopEntry* e, std::string* out);

// Writes the entry as applications/<id>.desktop (made with its folders when
// missing; replaced when there, through a temporary file and a rename) and
// gives its host path in path_out. id: letters, digits, "_", "-" and "."
// only. Errors as host_desktop_entry_text, and the file system's.
int host_desktop_write_entry(const char* id, const HostDesktopEntry* e, char* path_out,
                             size_t outsize);

// Writes a square icon of size x size pixels (0xAARRGGBB, top row first) as
// an RGBA PNG, icons/hicolor/<size>x<size>/apps/<id>.png, and gives its host
// path. HOST_EINVAL for a size the theme has no folder for, or a bad id.
int host_desktop_write_icon(const char* id, int size, const uint32_t* argb, char* path_out,
                            size_t outsize);

// Refreshes the menu's cache with update-desktop-database on the
// applications folder, when that program is in one of PATH's absolute
// folders (never the current folder); its output is dropped. 1 when it ran,
// 0 when it is not there.
int host_desktop_refresh(void);

// The value of key in the [Desktop Entry] group of an entry's text (the key
// exactly, no locale), with the string escapes (\s \n \t \r \\) undone.
// HOST_ENOENT when the key is not there, HOST_EBADFILE when the text is not
// an entry (no [Desktop Entry] group first, a NUL byte, more than 64 KB).
int host_desktop_parse_key(const char* data, size_t size, const char* key, std::string* value);
// The same, read from a file (host path).
int host_desktop_read_key(const char* native, const char* key, std::string* value);

// Whether the entry file at a host path starts something in the folder
// folder_dos (a DOS path): 1 when its Path, resolved, is that folder or lies
// inside it; 0 when it names another place; HOST_ENOENT when the file is
// gone; HOST_EBADFILE when it is no entry or has no Path.
int host_desktop_entry_belongs(const char* native, const char* folder_dos);

// 1 when the icon at one host path and the entry at another share an id
// (<id>.png and <id>.desktop), 0 otherwise.
int host_desktop_same_id(const char* icon_native, const char* entry_native);

// Removes the file at a host path that host_desktop_place calls an entry or
// an icon (a link there is removed, not followed). HOST_EINVAL for any other
// place, HOST_ENOENT when it is gone already, HOST_EFAIL for a folder.
int host_desktop_remove(const char* native);
