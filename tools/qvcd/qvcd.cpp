// qvcd: makes a finished CD from a publisher's source folder.
//
//   qvcd build [-q] [--volume-id ID] SOURCE_FOLDER OUT_FOLDER|OUT.iso|-
//   qvcd new [-q] FOLDER
//
// The source folder's layout and what the CD holds are described in
// cdbuild.h. Exit status: 0 the CD is made and qvlint finds nothing, 1 a
// failure (or qvlint's problems), 2 a usage error.
#include "tools/qvcd/cdbuild.h"
#include "tools/qvcd/newcd.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Printed after the message on standard error by usage_error, and on standard output above kHelp
// by the help command.
const char* kUsage = "usage: qvcd build [-q] [--volume-id ID] SOURCE_FOLDER OUT_FOLDER|OUT.iso|-\n"
                     "       qvcd new [-q] FOLDER\n"
                     "       qvcd --help | --version\n";

// Goes to printf as a %s argument, so a percent sign in this text would need no doubling. The
// options, defaults and exit statuses told here are decided by the parsing in main and by the
// functions it calls, so a change there has to be made here too.
const char* kHelp =
    "qvcd build makes a finished CD from a source folder, in one step: a folder, or\n"
    "an ISO 9660 image with Rock Ridge and Joliet when OUT ends in .iso (made by\n"
    "xorriso, Debian package xorriso; \"-\" writes the image to standard output).\n"
    "\n"
    "The source folder (only install/ is needed):\n"
    "  cd/        files put on the CD as they are: the game, its data, the readme,\n"
    "             the follow-up programs\n"
    "  install/   install.dat: INSTALL.INI, each install type's file list (.LST)\n"
    "             and anything else setup reads from its archive\n"
    "  autorun/   AUTORUN.DAT: AUTORUN.INI with its pictures, icon and sound; the\n"
    "             CD then gets the launcher (AUTORUN) and autorun.sh\n"
    "  palette/   the one 256-colour palette (.gpl, JASC-PAL, PCX or raw): COLOR.PAL\n"
    "  art/       NAME.png becomes NAME.PCX in install.dat, in the palette's colours;\n"
    "             ART.TXT lines \"NAME.png nearest\" take the nearest colours\n"
    "             (flat artwork) instead of error diffusion (\"dither\", the default)\n"
    "  fonts/     TTF fonts, and FONTS.TXT with a line \"OUTPUT FONTFILE SIZE\" per\n"
    "             font of install.dat: \"FONT0.AAF DejaVuSans.ttf 13\" (.AAF: the\n"
    "             installer's, .FON: the window system's)\n"
    "\n"
    "A file list names CD files (f=) and folders to make (d=); qvcd puts the s= line\n"
    "with their bytes on top, adds missing d= lines, and takes f= naming a folder of\n"
    "cd/ for all its files. Names must be 8.3 DOS names and stay inside the CD.\n"
    "The CD also gets the installer (INSTALL), the uninstaller (QVUNINST.EXE in\n"
    "install.dat) and SHA256SUMS: the SHA-256 of every file (sha256sum -c SHA256SUMS)\n"
    "and, on \"#= DIGEST  ARCHIVE:MEMBER\" lines, of every archive member (qvdat verify\n"
    "ARCHIVE SHA256SUMS). The finished CD is checked as qvlint checks it.\n"
    "\n"
    "qvpal, qvimg, qvfont, setup, autorun and qvuninst are taken from qvcd's folder,\n"
    "from the build folder qvcd was built in, or from PATH.\n"
    "\n"
    "qvcd new FOLDER writes a source folder to start from: the demo's layout with\n"
    "placeholder pictures and texts (\"My Game\"), DejaVu fonts, no palette (made from\n"
    "the pictures); qvcd build makes it into a CD that qvlint finds clean. LINT.TXT\n"
    "there silences qvlint findings on purpose, each with its reason.\n"
    "\n"
    "  -q, --quiet         print nothing but problems\n"
    "  --volume-id ID      the ISO image's volume name (default: the source folder's\n"
    "                      name in capitals)\n"
    "\n"
    "An existing OUT folder is replaced only when it is empty or a CD made by qvcd.\n"
    "Exit status: 0 the CD is made and clean, 1 failure or problems found, 2 usage\n"
    "error.\n";

// Returns the exit status so that main can leave with a single return statement. The message is
// printed through %s, which keeps a percent sign in a user's argument from being read as a format.
int usage_error(const std::string& msg) {
    std::fprintf(stderr, "qvcd: %s\n%s", msg.c_str(), kUsage);
    return 2;
}

// Compares the last four bytes in lower case, so "GAME.ISO" and "game.Iso" both match. The length
// test has to come first: size() is unsigned, and subtracting 4 from a shorter length would wrap
// round and make substr throw.
bool ends_with_iso(const std::string& s) {
    if (s.size() < 4) return false;
    std::string tail = s.substr(s.size() - 4);
    for (char& c : tail) c = char(c >= 'A' && c <= 'Z' ? c + 32 : c);
    return tail == ".iso";
}

} // namespace

// Arguments are parsed completely before cd_new or cd_build is called, so a usage error ends the
// run before either has begun. What those two return becomes the exit status.
int main(int argc, char** argv) {
    if (argc < 2) return usage_error("no command");
    std::string cmd = argv[1];
    // Recognised only in the place of the command: "qvcd build --help" reaches the option loop
    // below and ends as an unknown option with status 2.
    if (cmd == "--help" || cmd == "-h" || cmd == "help") {
        std::printf("%s\n%s", kUsage, kHelp);
        return 0;
    }
    if (cmd == "--version") {
        std::printf("qvcd (Quorvale CD kit) %s\n", QV_VERSION);
        return 0;
    }
    if (cmd == "new") {
        bool quiet = false;
        std::vector<std::string> pos;
        for (int i = 2; i < argc; i++) {
            std::string a = argv[i];
            // The quiet option may stand before or after the folder, because names are collected
            // in pos and counted only after the loop.
            if (a == "-q" || a == "--quiet")
                quiet = true;
            else if (a.size() > 1 && a[0] == '-')
                return usage_error("unknown option '" + a + "'");
            else
                pos.push_back(a);
        }
        if (pos.size() != 1) return usage_error("new needs one FOLDER");
        return cd_new(pos[0], quiet);
    }
    if (cmd != "build") return usage_error("unknown command '" + cmd + "'");
    CdBuildOptions opt;
    std::vector<std::string> pos;
    // Options and paths may be mixed in any order. The paths keep their order in pos, where the
    // first is the source and the second the output.
    for (int i = 2; i < argc; i++) {
        std::string a = argv[i];
        if (a == "-q" || a == "--quiet") {
            opt.quiet = true;
        } else if (a == "--volume-id") {
            // The name is the next argument, whatever it looks like: "--volume-id -q" takes "-q"
            // as the name. The increment below steps over it, so the loop doesn't also read it as
            // an option or a path.
            if (i + 1 >= argc) return usage_error("--volume-id needs a name");
            opt.volume_id = argv[++i];
            // An ISO 9660 volume identifier field holds 32 bytes, and size() counts bytes, not
            // letters. An empty name is refused here, so it can't be given to ask for the default
            // name.
            if (opt.volume_id.empty() || opt.volume_id.size() > 32)
                return usage_error("the volume name has 1 to 32 characters");
        } else if (a == "--") {
            // Everything after "--" is a path, even if it starts with a dash. The inner loop uses
            // up i, so the outer loop ends as well.
            for (i++; i < argc; i++) pos.push_back(argv[i]);
        } else if (a.size() > 1 && a[0] == '-') {
            // The test for more than one character lets a lone "-" through to pos, where it stands
            // for standard output.
            return usage_error("unknown option '" + a + "'");
        } else {
            pos.push_back(a);
        }
    }
    if (pos.size() != 2) return usage_error("build needs SOURCE_FOLDER and OUT");
    opt.source = pos[0];
    opt.out = pos[1];
    // The output's name alone chooses between image and folder: "out/game.iso" makes an image,
    // "out/game" a folder.
    opt.iso = opt.out == "-" || ends_with_iso(opt.out);
    if (opt.out == "-") opt.quiet = true; // standard output carries the image
    return cd_build(opt);
}
