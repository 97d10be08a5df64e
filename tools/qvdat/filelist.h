// filelist: the install types' file lists (.LST), written from the files of a
// folder so that no one counts bytes by hand.
//
// A list is what setup reads: "d=DIR" makes a folder below the destination,
// "f=PATH" copies a file of the CD (relative to the installer's folder) to
// the same path below the destination, "s=N" is the bytes the type copies,
// every other line is a note. Paths are DOS paths with backslashes.
//
// Decisions:
//   - Every name of a listed path is an 8.3 DOS name (pack_check_name) and
//     no path starts with a backslash or a drive or holds "." or "..", so
//     nothing a list names can leave the CD or the destination.
//   - Names match the folder's files without regard to letter case, as setup
//     opens them; two files of a folder whose names differ only in case are
//     refused, since setup could take either.
//   - Completing a written list (filelist_complete): "f=" naming a folder of
//     the CD stands for its whole tree (its folders as d= lines, then its
//     files); a file whose folder has no d= line before it gets one, placed
//     before the file (setup makes no folder for an f= line); s= lines are
//     replaced by one s= line at the top with the bytes of the files listed;
//     notes stay. A file listed twice counts, and is copied, once.
//   - A list line is at most 259 characters, as setup reads it.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

struct TreeEntry {
    std::string dos;  // DOS path below the folder, "DATA\LEVELS\LEVEL1.MAP", as on disk
    std::string key;  // the same in upper case, for matching
    bool dir = false; // a folder
    uint64_t size = 0;
};

// Every folder and file below root, parents before their children. Names
// that are not DOS names, entries that are neither files nor folders,
// links that lead out of root and names that differ only in case are added
// to *problems ("PATH: why", PATH a host path) and left out.
// long_names: names (upper case) taken at the top of root although they are
// not 8.3, for the members a program reads by a longer name.
std::vector<TreeEntry> filelist_scan(const std::filesystem::path& root,
                                     std::vector<std::string>* problems,
                                     const std::vector<std::string>& long_names = {});

// A list of everything in tree: its s= line, every folder's d= line, then
// every file's f= line. *total receives the bytes.
std::string filelist_write(const std::vector<TreeEntry>& tree, uint64_t* total);

// Completes a list written by hand against the files of the CD (tree, as
// filelist_scan gave it). 0 and the finished list in *out; -1 with the
// problems in *problems, "LINE: why".
int filelist_complete(const std::string& text, const std::vector<TreeEntry>& tree, std::string* out,
                      uint64_t* total, std::vector<std::string>* problems);

// Why a DOS path from a list cannot be used (empty when it can).
std::string filelist_check_path(const std::string& dos);
