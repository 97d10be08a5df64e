// verify: setup /VERIFY and setup /REPAIR, the check of an installed product
// against its CD, without a screen.
//
//   setup /VERIFY     names every installed file that is missing or differs
//   setup /REPAIR     the same, then copies those files again from the CD
//
// Index
//   exit status ......... VERIFY_*
//   finding the log ..... verifyFindLog
//   the run ............. verifyInstall
//
// The installed files are those the uninstall log lists as copied; each is
// compared byte for byte with the file of the same name on the CD (the f=
// lines of the script's install types). The log is judged as the
// uninstaller judges it (tools/qvuninst): it must lie in a product's folder,
// and every file it names must lie inside that folder, or nothing is checked
// and nothing is changed. /REPAIR writes only files the log lists as copied,
// and makes again only folders the log lists as made inside the product's
// folder. Lines go to standard output in the style of setup /S (one line per
// file found missing or changed, one per file restored, a closing line);
// messages to standard error.
#pragma once

#include <cstddef>

// Exit status of setup /VERIFY and /REPAIR.
enum {
    VERIFY_OK = 0,           // every file is as on the CD (/REPAIR: all put back)
    VERIFY_DIFFERENT = 1,    // files are missing or changed (/REPAIR: not all put back)
    VERIFY_NOT_INSTALLED = 4 // no installation found, or its log is unusable or refused:
                             // nothing was checked, nothing changed
};

// The uninstall log of this CD's product, a DOS path, found in the registry
// the installer wrote: the log named by the UninstallString of the
// Uninstall entry named [Registry Settings] Title, or else uninst.log in
// the folder named by "Path" of the App Paths entry named [Registry
// Settings] Executable (the entry the launcher takes as "installed"). 1, or 0 when neither entry is
// there.
int verifyFindLog(char* out, size_t size);

// Checks (repair 0) or repairs (repair 1) the installation of the loaded
// script (initSettings; sourcePath is the CD's folder). Returns VERIFY_*.
// With a report file (a DOS path, /REPORT=; null or "": none) the run also
// writes there the files it found missing or changed, one DOS path a line
// in the order checked (an empty file when there are none), for a caller
// that names them to the player; a report that cannot be written is said on
// standard error and changes nothing else.
int verifyInstall(int repair, const char* report = nullptr);
