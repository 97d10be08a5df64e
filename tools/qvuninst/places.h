// places: where a product may lie, and the names from a CD that become
// registry keys. One rule for the whole kit: setup applies it to the folder
// the user chose before it writes anything, the uninstaller and setup
// /VERIFY and /REPAIR apply it to the folder that holds a log, so nothing is
// installed where it could not be removed again.
//
// Index
//   placeResolve, placeResolveDos ... host paths with the links of their folders resolved
//   placeInside ........................ the containment test on resolved host paths
//   placeFolderText .................... a folder as a user types it: normalised, or refused
//   placeRefusal ....................... why a resolved folder can hold no product
//   placeProductFolder ................. both, for a DOS folder
//   placeRegistryName .................. a name from the CD that becomes one key level
//   placeKeptPath, placeKeepAside,
//   placePutBack ....................... a user's file kept aside while a product
//                                        stands in its place
//
// A product's folder is refused when it
//   - is a drive's root, or lies on no drive;
//   - lies outside the machine (host_native_in_machine: a drive mapped to "/",
//     a home folder or a folder above the machine root shows the whole host);
//   - is on the CD drive (the folder setup starts in when no drive covers it;
//     a CD reports 0 bytes free, which a type of size 0 would accept), or is
//     or lies in the folder setup reads its files from;
//   - is, holds or lies in the Windows folder, the Start menu's Programs
//     folder or the Start menu folder that holds it (the user's Shell Folders).
// A folder typed by a user is refused before that for a control character,
// a character no Windows name may hold (< > " | ? * and a colon after the
// drive), a ".." component or a missing drive; "/" separates like "\",
// repeated separators count as one and a trailing one is dropped.
//
// Files kept aside: when a product is installed into a folder that already
// holds a file of the same name that the product did not install, that file
// is moved to the same place below the folder ".qvkept" in the product's
// folder (so nothing is written outside it) and logged as KeptFile; the
// uninstaller and the roll-back move it back once the product's copy is gone.
#pragma once

#include <string>

// Resolves a host path: symlinks and ".." of every existing parent folder,
// the last component kept as it is (a symlink there is the entry itself).
std::string placeResolve(const std::string& native);

// DOS path -> resolved host path ("" when it cannot be mapped).
std::string placeResolveDos(const std::string& dos);

// 1 when host path p, resolved, lies inside base (resolved); with orEqual,
// p may also be base itself.
int placeInside(const std::string& p, const std::string& base, int orEqual);

// The folder text a user gave (the install panel's box, /D=), with a drive:
// true and *dos its normal form ("C:\GAMES\X", "C:\" for a root), or false
// and *why a short reason ("it holds a control character").
bool placeFolderText(const std::string& text, std::string* dos, std::string* why);

// Why the resolved host folder native cannot hold a product: a short reason
// ("it is the Windows folder or lies in it"), or "" when it can. sourceDos,
// when not null, is the folder setup reads its files from.
std::string placeRefusal(const std::string& native, const char* sourceDos = nullptr);

// placeFolderText, then placeRefusal on the folder. True with *dos the
// normal form and *native the resolved host path; false with *why.
bool placeProductFolder(const std::string& text, const char* sourceDos, std::string* dos,
                        std::string* native, std::string* why);

// A name of [Registry Settings] (Company, Title, Executable, Version) that
// becomes one level of a registry key (and, for Executable, a file name):
// "" when it can, else a short reason (empty, a "\" or "/", "..", a control
// character).
std::string placeRegistryName(const std::string& name);

// The folder below a product's folder that holds the files kept aside.
constexpr const char* PLACE_KEPT_FOLDER = ".qvkept";

// The DOS path where fileDos, a file inside the product's folder productDos,
// is kept aside; "" when fileDos does not lie inside productDos (texts
// compared without case) or is in the kept folder itself.
std::string placeKeptPath(const std::string& productDos, const std::string& fileDos);

// Moves fileDos aside to keptDos (its folders must exist): the file (or
// link) itself is renamed, never copied. 0, or a HOST_E* code
// (HOST_EEXIST when something stands at keptDos already).
int placeKeepAside(const std::string& fileDos, const std::string& keptDos);

// Moves keptDos back to fileDos. 0; HOST_EEXIST when something stands at
// fileDos; HOST_ENOENT when the kept file is gone; another HOST_E* code.
int placePutBack(const std::string& keptDos, const std::string& fileDos);
