// host shortcuts: Start-menu shortcuts as real .lnk files in the published
// Shell Link binary format (MS-SHLLINK), written and read back.
//
// Index
//   record ................ HostShortcut, HOST_SHOW_*
//   files ................. host_lnk_write, host_lnk_read
//   bytes ................. host_lnk_build, host_lnk_parse
//
// What is written (all integers little-endian):
//   ShellLinkHeader, 76 bytes: HeaderSize 0x4C, LinkCLSID
//     00021401-0000-0000-C000-000000000046, LinkFlags, FileAttributes
//     (FILE_ATTRIBUTE_NORMAL 0x80; or 0x10 when the target is a folder), three
//     zero FILETIMEs, FileSize (the target's size, low 32 bits), IconIndex,
//     ShowCommand, HotKey 0.
//   LinkInfo (HasLinkInfo) with VolumeIDAndLocalBasePath: a VolumeID for a
//     fixed drive with an empty label, the LocalBasePath (the target's DOS
//     path) and an empty CommonPathSuffix; with Unicode strings also their
//     wide forms (LinkInfoHeaderSize 0x24).
//   StringData, counted strings in the format's order: NAME_STRING (the
//     description), RELATIVE_PATH (the target relative to the folder of the
//     .lnk, when both are on the same drive), WORKING_DIR,
//     COMMAND_LINE_ARGUMENTS, ICON_LOCATION, each only when set.
//   The terminal ExtraData block (four zero bytes).
// There is no LinkTargetIDList: Windows resolves the link through LinkInfo.
// Texts that are UTF-8 with a character beyond ASCII (a folder typed on the
// command line, "C:\Spiele Ä") are stored in the Unicode form: IsUnicode
// set, StringData in UTF-16LE, and beside the 8-bit LocalBasePath (in
// Windows-1252, '?' where it has no character) its UTF-16 form. Any other
// texts (ASCII, or the bytes of the CD's code page) are 8-bit strings, the
// bytes as given: what a reader takes for the system's code page.
//
// The reader accepts what Windows itself writes too: an IDList (skipped),
// LinkInfo with the Unicode offsets or a network part (the local base path
// and the common path suffix are joined), Unicode StringData (UTF-16LE, read
// back as UTF-8; 8-bit strings come back as the bytes stored), and any
// ExtraData (ignored). Every size and offset is
// checked against the bytes read; a file that does not fit is HOST_EBADFILE.
//
// Show commands: the format knows SW_SHOWNORMAL 1, SW_SHOWMAXIMIZED 3 and
// SW_SHOWMINNOACTIVE 7; every other value means normal. A caller asking for
// SW_SHOWMINIMIZED (2) gets 7 written, so the link still opens minimised.
#pragma once

#include <cstddef>
#include <cstdint>

enum {
    HOST_SHOW_NORMAL = 1,
    HOST_SHOW_MINIMIZED = 2, // written as HOST_SHOW_MINNOACTIVE
    HOST_SHOW_MAXIMIZED = 3,
    HOST_SHOW_MINNOACTIVE = 7,
};

constexpr size_t HOST_LNK_TEXT = 1024; // longest text kept, terminator included

struct HostShortcut {
    char target[HOST_LNK_TEXT];      // DOS path of the target
    char workdir[HOST_LNK_TEXT];     // "" when none
    char description[HOST_LNK_TEXT]; // "" when none
    char arguments[HOST_LNK_TEXT];   // "" when none
    char icon[HOST_LNK_TEXT];        // icon file, "" for the target's own
    char relative[HOST_LNK_TEXT];    // read only: RELATIVE_PATH as stored
    int icon_index;
    int show; // HOST_SHOW_*
};

// Writes the shortcut to the .lnk file named by a DOS path (created or
// replaced through a new file renamed into place, as host_write_file: a link
// standing there is replaced, never written through). The target need not
// exist. HOST_EINVAL for an empty target.
int host_lnk_write(const char* lnk_dos, const HostShortcut* s);
// Reads a .lnk file. A link with only a relative path gets its target from
// it and the folder of the .lnk. HOST_EBADFILE when it is not a well-formed shell link,
// HOST_ERANGE when a text does not fit its field.
int host_lnk_read(const char* lnk_dos, HostShortcut* s);

// The bytes of a shortcut; lnk_dos (may be null) is where it will be stored,
// for the relative path. Returns the length, or HOST_ERANGE when cap is too
// small (nothing beyond cap is written), HOST_EINVAL for a bad record.
long host_lnk_build(const HostShortcut* s, const char* lnk_dos, unsigned char* out, size_t cap);
// Reads a shortcut from bytes (see host_lnk_read).
int host_lnk_parse(const unsigned char* data, size_t size, HostShortcut* s);
