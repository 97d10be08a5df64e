// cdbuild: a finished CD from a publisher's source folder.
//
// The source folder (every part but install/ may be left out):
//   cd/        the files put on the CD as they are: the game, its data, the
//              readme, the follow-up programs of [End]
//   install/   install.dat: INSTALL.INI, each install type's file list
//              (.LST) and anything else setup reads from its archive
//   autorun/   AUTORUN.DAT, the launcher's: AUTORUN.INI, its pictures, icon
//              and sound; with it the CD gets the launcher and autorun.sh
//   palette/   one 256-colour palette (GIMP .gpl, JASC-PAL, PCX or raw):
//              COLOR.PAL in install.dat, made by qvpal
//   art/       PNG pictures, each NAME.png made into NAME.PCX in install.dat
//              by qvimg with that colour table; ART.TXT picks error diffusion
//              or the nearest colour per picture (layout.h)
//   fonts/     TTF (or any FreeType) fonts and FONTS.TXT, which says which
//              .AAF and .FON fonts of install.dat qvfont makes from them
//
// The CD: cd/'s files; install.dat, with the uninstaller as QVUNINST.EXE;
// the installer as INSTALL; with autorun/, AUTORUN.DAT, the launcher as
// AUTORUN and autorun.sh; and SHA256SUMS (tools/qvdat/sumlist.h) with the
// digest of every file and of every member of every archive (.DAT) on it.
// Each file list is completed against cd/ (tools/qvdat/filelist.h): its s=
// line counted, folders named by f= expanded, missing d= lines added. The
// finished CD is checked by qvlint's own code; its problems fail the build.
//
// Decisions:
//   - qvdat's packing and reading and qvlint's checks are linked in; qvpal,
//     qvimg and qvfont run as programs, with their own command lines, and
//     the programs the CD carries (setup, autorun, qvuninst) are copied.
//     Each is looked for beside qvcd, then (when qvcd runs from a build
//     folder of the kit, one holding CMakeCache.txt two levels up) where
//     that build makes it, then in PATH; xorriso in PATH only.
//   - Every name from the source folder that reaches the CD or an archive is
//     an 8.3 DOS name; links that lead out of the source folder, names that
//     differ only in case, and source files that would take the place of
//     what qvcd makes (install.dat, INSTALL, COLOR.PAL...) are refused
//     before anything is written.
//   - The CD is made in a fresh folder beside the output and takes the
//     output's place only when complete. An existing output folder is
//     replaced only when it is empty or holds SHA256SUMS (a CD made before);
//     anything else there is left alone and the build refused. A CD with
//     qvlint problems is still put in place, so that it can be looked at,
//     and qvcd ends with status 1; no ISO image is made of it.
//   - The ISO image is ISO 9660 with Rock Ridge (names, letter case and the
//     programs' execute bits as they are on the CD, owners made root) and
//     Joliet, made by xorriso's mkisofs mode into a fresh file renamed over
//     the output. Its volume name is --volume-id, else the source folder's
//     name in upper case with every character other than A-Z, 0-9 and _
//     made _, at most 32 characters. Every file and the volume carry one
//     time, SOURCE_DATE_EPOCH or else 2000-01-01, so one source makes the
//     same bytes; xorriso's words (it always names itself) are shown only
//     when it fails.
//   - The launcher's button pictures keep the names the launcher reads in
//     AUTORUN.DAT (UNINSTALLU.BMP is longer than 8.3); every other name is
//     8.3. LINT.TXT at the top of the source folder silences qvlint
//     findings on purpose, each with its reason (tools/qvlint/report.h).
#pragma once

#include <string>

struct CdBuildOptions {
    std::string source;    // the source folder
    std::string out;       // a folder, an .iso file, or "-" (an ISO image on standard output)
    bool iso = false;      // make an ISO image
    std::string volume_id; // empty: from the source folder's name
    bool quiet = false;    // no step lines on standard output
};

// Builds the CD. 0 when it is made and clean; 1 when it could not be made or
// qvlint found problems (each reported on standard error as
// "qvcd: FILE: why").
int cd_build(const CdBuildOptions& opt);

// The volume name made from a folder's name (see above).
std::string cd_volume_id(const std::string& folder_name);

// Where qvcd finds a program of the kit (qvpal, qvimg, qvfont, qvbmp, setup,
// autorun, qvuninst): beside itself, in its build folder, or in PATH; "" when
// nowhere.
std::string cd_find_kit_program(const std::string& name);
