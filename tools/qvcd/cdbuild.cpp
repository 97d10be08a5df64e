// cdbuild: qvcd build.
//
// Index
//   messages and files ..... fail, read_file, write_file, find_part
//   kit programs ........... KitProgram, find_kit_program, run_program
//   parts of the CD ........ copy_cd_files, make_install, make_autorun
//   integrity list ......... write_sums
//   output ................. put_folder, make_iso
//   the build .............. cd_build
#include "tools/qvcd/cdbuild.h"

#include "autorun_sh.h"
#include "lib/host/host.h"
#include "lib/host/video.h"
#include "tools/qvcd/layout.h"
#include "tools/qvdat/archive.h"
#include "tools/qvdat/filelist.h"
#include "tools/qvdat/pack.h"
#include "tools/qvdat/sumlist.h"
#include "tools/qvlint/lint.h"
#include "tools/qvdat/textlines.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace {

// ---- messages and files -----------------------------------------------------

int fail(const std::string& msg) {
    // Returns 1 so that a caller can write "return fail(...)"; Build::problem uses it for the
    // message alone.
    std::fprintf(stderr, "qvcd: %s\n", msg.c_str());
    return 1;
}

// False when the file cannot be opened, with out untouched, or when reading breaks off, with out
// holding what came before.
bool read_file(const fs::path& p, std::string* out) {
    FILE* f = std::fopen(p.c_str(), "rb");
    if (!f) return false;
    char buf[65536];
    size_t n;
    out->clear();
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out->append(buf, n);
    // fread returns 0 both at the end and on an error; ferror tells them apart.
    bool ok = !std::ferror(f);
    std::fclose(f);
    return ok;
}

bool write_file(const fs::path& p, const std::string& data, fs::perms perms) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return false;
    bool ok = std::fwrite(data.data(), 1, data.size(), f) == data.size();
    // fclose stands on the left so that the file is closed even after a failed write; its own
    // result counts because buffered data is written there.
    ok = std::fclose(f) == 0 && ok;
    std::error_code ec;
    // The mode is set outright, so it does not depend on the umask of whoever runs the build.
    fs::permissions(p, perms, ec);
    return ok && !ec;
}

// A part of the source folder (cd, install...), matched without regard to
// case; empty when there is none.
fs::path find_part(const fs::path& source, const std::string& name, bool dir) {
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(source, ec))
        if (text_upper(e.path().filename().string()) == text_upper(name) &&
            (dir ? e.is_directory(ec) : e.is_regular_file(ec)))
            return e.path();
    return {};
}

// ---- kit programs -----------------------------------------------------------

struct KitProgram {
    const char* name;
    const char* build_dir; // where a build folder of the kit makes it
};

// Build folders do not follow from the program names (setup is made in install, autorun in
// autoplay), so a program missing from this table cannot be found in a build folder.
constexpr KitProgram kPrograms[] = {
    {"qvpal", "tools/qvpal"}, {"qvimg", "tools/qvimg"}, {"qvfont", "tools/qvfont"},
    {"setup", "install"},     {"autorun", "autoplay"},  {"qvuninst", "tools/qvuninst"},
    {"qvbmp", "tools/qvbmp"},
};

} // namespace

// Looks beside the running program first, then in the kit's build folder, and last by the bare
// name. Programs that belong to this qvcd thus win over others installed on the host. Empty when
// all three fail.
std::string cd_find_kit_program(const std::string& name) {
    char self[4096];
    char found[4096];
    if (host_self_path(self, sizeof self) == 0) {
        fs::path dir = fs::path(self).parent_path();
        if (host_native_find((dir / name).c_str(), found, sizeof found) == HOST_OK) return found;
        // A build folder keeps each program two levels down: for a qvcd in build/tools/qvcd this
        // is build. CMakeCache.txt shows that it really is a build folder and not just some
        // grandparent of an installed program.
        fs::path build = dir.parent_path().parent_path();
        std::error_code ec;
        if (fs::exists(build / "CMakeCache.txt", ec))
            for (const KitProgram& k : kPrograms)
                if (name == k.name && host_native_find((build / k.build_dir / name).c_str(), found,
                                                       sizeof found) == HOST_OK)
                    return found;
    }
    if (host_native_find(name.c_str(), found, sizeof found) == HOST_OK) return found;
    return "";
}

namespace {

std::string find_kit_program(const std::string& name) {
    return cd_find_kit_program(name);
}

// Runs a program of the kit, or xorriso, and says what went wrong.
int run_program(const std::string& path, const std::vector<std::string>& args,
                const std::string& making, bool quiet) {
    // The array borrows its pointers from path and args, which must stay unchanged until the
    // program has ended. The run function takes no count, hence the null at the end.
    std::vector<const char*> argv{path.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    // Sends out our own buffered lines first, so that they do not appear after those of the
    // program started next.
    std::fflush(stdout);
    int status = 0;
    int rc = host_native_run(argv.data(), quiet, &status);
    if (rc != HOST_OK) return fail(path + " could not be started to make " + making);
    // Failures are reported here but not counted in Build::problems; a caller has to do that
    // itself, or the build would go on as if the file had been made.
    if (status != 0)
        return fail(fs::path(path).filename().string() + " failed (status " +
                    std::to_string(status) + ") making " + making);
    return 0;
}

// ---- parts of the CD --------------------------------------------------------

struct Build {
    CdBuildOptions opt;
    fs::path source, work, cd, stage;            // stage: what install.dat is packed from
    std::map<std::string, std::string> programs; // name -> host path
    std::vector<TreeEntry> cd_tree;
    int problems = 0;

    // Prints at once and goes on, so that one run can show several mistakes in the source. Whoever
    // calls it decides whether to stop.
    void problem(const std::string& msg) {
        fail(msg);
        problems++;
    }
    void step(const std::string& msg) const {
        if (!opt.quiet) std::printf("%s\n", msg.c_str());
    }
};

// What qvcd makes itself at the CD's root and in install.dat: the source
// may not hold them.
const std::set<std::string> kMadeAtRoot = {"INSTALL",     "INSTALL.DAT", "AUTORUN",
                                           "AUTORUN.DAT", "AUTORUN.SH",  "SHA256SUMS"};

// The tree of a source part, its problems reported.
std::vector<TreeEntry> scan_part(Build& b, const fs::path& part) {
    // The tree comes back even when there were problems; callers look at b.problems before they
    // use it for copying.
    std::vector<std::string> problems;
    std::vector<TreeEntry> tree = filelist_scan(part, &problems);
    for (const std::string& p : problems) b.problem(p);
    return tree;
}

bool copy_tree(Build& b, const fs::path& from, const std::vector<TreeEntry>& tree,
               const fs::path& to) {
    for (const TreeEntry& e : tree) {
        // Entries carry DOS paths, and the host needs slashes: "DATA\MAP.DAT" becomes
        // "DATA/MAP.DAT".
        std::string rel = e.dos;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::error_code ec;
        if (e.dir)
            fs::create_directories(to / rel, ec);
        else
            fs::copy_file(from / rel, to / rel, ec);
        if (ec) {
            b.problem("cannot copy " + (from / rel).string() + " to " + (to / rel).string() + ": " +
                      ec.message());
            return false;
        }
    }
    return true;
}

void copy_cd_files(Build& b) {
    fs::path part = find_part(b.source, "cd", true);
    // The cd folder is optional. Without it cd_tree stays empty, and file lists are completed
    // against nothing.
    if (part.empty()) return;
    b.cd_tree = scan_part(b, part);
    // Only names at the root clash: a key with a backslash is in a subfolder, where a file called
    // AUTORUN, say, is allowed.
    for (const TreeEntry& e : b.cd_tree)
        if (e.key.find('\\') == std::string::npos && kMadeAtRoot.count(e.key))
            b.problem((part / e.dos).string() + ": qvcd makes " + e.key + " itself; remove it");
    // Nothing is copied unless the scan and the name check both came out without a problem.
    if (b.problems == 0) copy_tree(b, part, b.cd_tree, b.cd);
}

// Adds a file qvcd makes to install.dat, refusing one the publisher's
// install/ already holds.
bool claim(Build& b, std::set<std::string>& members, const std::string& name,
           const std::string& what) {
    // members starts with the publisher's own files and grows with each claim, so it also catches
    // two sources for one product: a.png and A.PNG would both make A.PCX.
    if (members.insert(text_upper(name)).second) return true;
    b.problem("install/" + name + ": qvcd makes " + name + " from " + what + "; remove it");
    return false;
}

// Must succeed before b.programs[name] is used, since looking up an absent name there would yield
// an empty path. why completes the sentence of the message.
bool need(Build& b, const std::string& name, const std::string& why) {
    std::string p = find_kit_program(name);
    if (p.empty()) {
        b.problem(name + " was found neither beside qvcd nor in PATH; it is needed " + why);
        return false;
    }
    b.programs[name] = p;
    return true;
}

// Fills b.stage, which cd_build packs afterwards: first a copy of install/, then the completed
// file lists over their copies, then the colour table, pictures, fonts and uninstaller. After the
// copy most mistakes are counted and the work goes on, so that later parts are checked in the same
// run.
void make_install(Build& b) {
    fs::path part = find_part(b.source, "install", true);
    if (part.empty()) {
        b.problem(b.source.string() +
                  ": no install folder (install.dat's INSTALL.INI and file lists)");
        return;
    }
    std::vector<TreeEntry> tree = scan_part(b, part);
    std::set<std::string> members;
    bool has_script = false;
    for (const TreeEntry& e : tree) {
        // The keys are the upper-case names that claim compares with, so the publisher's files
        // must all be in members before the first claim.
        members.insert(e.key);
        has_script |= e.key == "INSTALL.INI";
    }
    if (!has_script) b.problem(part.string() + ": no INSTALL.INI");
    // Up to here a problem ends the step, since what follows writes into the staged copy.
    if (b.problems || !copy_tree(b, part, tree, b.stage)) return;

    // The file lists, completed against the CD's files.
    for (const TreeEntry& e : tree) {
        // The length is tested first because the start position size - 4 would wrap for a shorter
        // key, and compare throws when the position is past the end.
        if (e.dir || e.key.size() < 4 || e.key.compare(e.key.size() - 4, 4, ".LST") != 0) continue;
        std::string rel = e.dos;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        std::string text, out;
        uint64_t total = 0;
        std::vector<std::string> problems;
        // Reads the source's list, not the staged copy, and completes it against b.cd_tree;
        // copy_cd_files must therefore have run before.
        if (!read_file(part / rel, &text)) {
            b.problem("cannot read " + (part / rel).string());
            continue;
        }
        if (filelist_complete(text, b.cd_tree, &out, &total, &problems) != 0) {
            for (const std::string& p : problems) b.problem((part / rel).string() + ":" + p);
            continue;
        }
        // Replaces the copy that copy_tree put there, so install.dat gets the completed list while
        // the source folder stays as it was.
        if (!write_file(b.stage / rel, out, fs::perms(0644)))
            b.problem("cannot write " + (b.stage / rel).string());
        else
            b.step(e.dos + ": s=" + std::to_string(total));
    }

    // The pictures of art/, which a missing palette is made from.
    fs::path art_dir = find_part(b.source, "art", true);
    std::vector<fs::path> pngs;
    if (!art_dir.empty()) {
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(art_dir, ec))
            if (f.is_regular_file(ec) && text_upper(f.path().extension().string()) == ".PNG")
                pngs.push_back(f.path());
        // A directory is listed in no fixed order; sorting gives qvpal its arguments, and the
        // pictures their turn, in the same order on each run.
        std::sort(pngs.begin(), pngs.end());
    }

    // The colour table.
    fs::path palette_dir = find_part(b.source, "palette", true);
    // Being in the stage folder, the finished table is packed into install.dat too, besides
    // serving qvimg below.
    fs::path table = b.stage / "COLOR.PAL";
    bool have_table = false;
    // Three cases: no palette folder but pictures, and a palette is made from them; a palette
    // folder, which must hold exactly one file; neither, and there is no table. An empty palette
    // folder falls under the second case and is reported as holding 0 files.
    if (palette_dir.empty() && !pngs.empty()) {
        // No palette of the publisher's: one made from the pictures.
        fs::path made = b.work / "ART.GPL";
        std::vector<std::string> args{"fromart"};
        for (const fs::path& p : pngs) args.push_back(p.string());
        args.insert(args.end(), {"-o", made.string()});
        if (claim(b, members, "COLOR.PAL", "art/") &&
            need(b, "qvpal", "to make the palette from the art folder")) {
            // The second run needs the file made by the first and is skipped when that one fails.
            // run_program has printed the reason by then, so the problem is just counted.
            if (run_program(b.programs["qvpal"], args, "the palette", b.opt.quiet) ||
                run_program(b.programs["qvpal"], {"build", made.string(), "-o", table.string()},
                            "COLOR.PAL", b.opt.quiet))
                b.problems++;
            else
                have_table = true, b.step("COLOR.PAL: from the " + std::to_string(pngs.size()) +
                                          " picture(s) of " + art_dir.string());
        }
    } else if (!palette_dir.empty()) {
        std::vector<fs::path> files;
        std::error_code ec;
        for (const auto& f : fs::directory_iterator(palette_dir, ec))
            if (f.is_regular_file(ec)) files.push_back(f.path());
        // Subfolders do not count. With more than one file there is no telling which palette is
        // meant, so none is picked.
        if (files.size() != 1) {
            b.problem(palette_dir.string() + ": holds " + std::to_string(files.size()) +
                      " files; put the one palette of the CD there");
        } else if (claim(b, members, "COLOR.PAL", "palette/") &&
                   need(b, "qvpal", "for the palette folder")) {
            if (run_program(b.programs["qvpal"], {"build", files[0].string(), "-o", table.string()},
                            "COLOR.PAL", b.opt.quiet))
                b.problems++;
            else
                have_table = true, b.step("COLOR.PAL: from " + files[0].string());
        }
    }

    // The pictures.
    if (!art_dir.empty()) {
        std::map<std::string, ArtLine> how; // upper-case PNG name -> its line
        fs::path art_list = find_part(art_dir, "ART.TXT", false);
        if (!art_list.empty()) {
            std::string text;
            std::vector<std::string> problems;
            // After a failed read the text is empty or cut short, but the problem is already
            // counted, so the build cannot succeed with half the settings.
            if (!read_file(art_list, &text)) b.problem("cannot read " + art_list.string());
            for (const ArtLine& l : layout_read_art(text, &problems))
                how[text_upper(l.picture)] = l;
            for (const std::string& p : problems) b.problem(art_list.string() + ":" + p);
        }
        // Catches a line of ART.TXT that names no picture, a misspelt name for instance, which
        // would otherwise have no effect and go unnoticed.
        for (const auto& entry : how) {
            const std::string& key = entry.first;
            if (std::none_of(pngs.begin(), pngs.end(), [&](const fs::path& p) {
                    return text_upper(p.filename().string()) == key;
                }))
                b.problem(art_list.string() + ":" + std::to_string(entry.second.line) + ": " +
                          entry.second.picture + " is not in " + art_dir.string());
        }
        // Reports a missing table only when nothing else is wrong; after a failed palette it would
        // be a second message about the same mistake.
        if (!pngs.empty() && !have_table && b.problems == 0)
            b.problem(art_dir.string() + ": the pictures need the CD's colour table: put its "
                                         "palette into the palette folder");
        // Goes ahead in spite of earlier problems, as long as there is a table, so that errors in
        // single pictures show up in the same run.
        if (!pngs.empty() && have_table && need(b, "qvimg", "for the art folder")) {
            for (const fs::path& png : pngs) {
                // "title.png" becomes "TITLE.PCX". The name is checked before anything is made, as
                // a long stem would not fit the archive; why is empty when the name will do.
                std::string name = text_upper(png.stem().string()) + ".PCX";
                std::string why = pack_check_name(name, false, false);
                if (!why.empty()) {
                    b.problem(png.string() + ": " + name + " is " + why);
                    continue;
                }
                if (!claim(b, members, name, "art/" + png.filename().string())) continue;
                // The lookup uses the whole upper-case file name with its extension, the same form
                // in which the map was filled. A picture without a line is dithered, qvimg's
                // behaviour when --no-dither is not given.
                auto h = how.find(text_upper(png.filename().string()));
                std::vector<std::string> args{"topcx",   png.string(),
                                              "-o",      (b.stage / name).string(),
                                              "--table", table.string()};
                if (h != how.end() && h->second.nearest) args.push_back("--no-dither");
                if (run_program(b.programs["qvimg"], args, name, b.opt.quiet))
                    b.problems++;
                else
                    b.step(name + ": from " + png.string());
            }
        }
    }

    // The fonts.
    fs::path fonts_dir = find_part(b.source, "fonts", true);
    // The fonts folder is optional, but once it is there it must hold a FONTS.TXT, since the font
    // files alone do not say which sizes to make.
    if (!fonts_dir.empty()) {
        fs::path list = find_part(fonts_dir, "FONTS.TXT", false);
        std::string text;
        std::vector<std::string> problems;
        if (list.empty()) {
            b.problem(fonts_dir.string() + ": no FONTS.TXT saying which fonts to make");
        } else if (!read_file(list, &text)) {
            b.problem("cannot read " + list.string());
        } else {
            std::vector<FontLine> fonts = layout_read_fonts(text, &problems);
            for (const std::string& p : problems) b.problem(list.string() + ":" + p);
            // Lines that were read are still made into fonts when others had problems; the count
            // in b.problems stops the build later all the same.
            if (!fonts.empty() && need(b, "qvfont", "for the fonts folder")) {
                for (const FontLine& f : fonts) {
                    fs::path face = find_part(fonts_dir, f.face, false);
                    if (face.empty()) {
                        b.problem(list.string() + ":" + std::to_string(f.line) + ": " + f.face +
                                  " is not in " + fonts_dir.string());
                        continue;
                    }
                    // Claims the name of the product, so two lines of FONTS.TXT cannot write the
                    // same output file.
                    if (!claim(b, members, f.out, "fonts/" + f.face)) continue;
                    if (run_program(b.programs["qvfont"],
                                    {f.kind, face.string(), "-s", std::to_string(f.size), "-o",
                                     (b.stage / f.out).string()},
                                    f.out, b.opt.quiet))
                        b.problems++;
                    else
                        b.step(f.out + ": " + f.face + " at " + std::to_string(f.size) + " pixels");
                }
            }
        }
    }

    // The uninstaller setup places in the Windows folder.
    if (claim(b, members, "QVUNINST.EXE", "the kit's qvuninst") &&
        need(b, "qvuninst", "as the CD's uninstaller (QVUNINST.EXE in install.dat)")) {
        std::error_code ec;
        fs::copy_file(b.programs["qvuninst"], b.stage / "QVUNINST.EXE", ec);
        if (ec) b.problem("cannot copy " + b.programs["qvuninst"] + ": " + ec.message());
    }
}

// Packs a folder whose names are checked into an archive; long_names are
// taken at its top although they are not 8.3.
bool pack_folder(Build& b, const fs::path& from, const fs::path& archive,
                 const std::vector<std::string>& long_names = {}) {
    // The folder is scanned afresh rather than passed in as a tree, so for the stage folder the
    // products made there are packed along with the copied files.
    std::vector<std::string> problems;
    std::vector<TreeEntry> tree = filelist_scan(from, &problems, long_names);
    for (const std::string& p : problems) b.problem(p);
    if (!problems.empty()) return false;
    std::vector<std::string> dirs;
    std::vector<pack_member> members;
    for (const TreeEntry& e : tree) {
        if (e.dir) {
            dirs.push_back(e.key);
            continue;
        }
        pack_member m;
        // Splits at the last backslash: "ART\TITLE.PCX" gives folder "ART" and name "TITLE.PCX",
        // while a member at the top gets the folder ".".
        size_t cut = e.key.rfind('\\');
        m.dir = cut == std::string::npos ? "." : e.key.substr(0, cut);
        m.name = cut == std::string::npos ? e.key : e.key.substr(cut + 1);
        // The archive name comes from key, but the file on the host is opened under the spelling
        // in dos, which matters where file names are case-sensitive.
        std::string rel = e.dos;
        std::replace(rel.begin(), rel.end(), '\\', '/');
        m.source = (from / rel).string();
        members.push_back(std::move(m));
    }
    std::string err;
    // Counted before the call, because members is moved from there and may be empty afterwards.
    size_t count = members.size();
    if (pack_write_archive(archive.c_str(), dirs, std::move(members), pack_options{}, &err)) {
        b.problem(err);
        return false;
    }
    b.step(archive.filename().string() + ": " + std::to_string(count) + " member(s)");
    return true;
}

// The caller must have had need find the program. Mode 0755 is set explicitly so that the copy can
// be run whatever the mode of the original.
bool copy_program(Build& b, const std::string& name, const fs::path& to) {
    std::error_code ec;
    fs::copy_file(b.programs[name], to, ec);
    if (!ec) fs::permissions(to, fs::perms(0755), ec);
    if (ec)
        b.problem("cannot copy " + b.programs[name] + " to " + to.string() + ": " + ec.message());
    return !ec;
}

// Without an autorun folder the CD simply has no launcher. Otherwise three files are made, and a
// failure in one skips the rest.
void make_autorun(Build& b) {
    fs::path part = find_part(b.source, "autorun", true);
    if (part.empty()) return;
    if (!need(b, "autorun", "as the CD's launcher (the autorun folder)")) return;
    // The launcher's button pictures keep the names it reads
    // (UNINSTALLU.BMP is longer than 8.3).
    if (!pack_folder(b, part, b.cd / "AUTORUN.DAT", lintLauncherPictures())) return;
    if (!copy_program(b, "autorun", b.cd / "AUTORUN")) return;
    if (!write_file(b.cd / "autorun.sh", kAutorunSh, fs::perms(0755)))
        b.problem("cannot write " + (b.cd / "autorun.sh").string());
}

// ---- integrity list ---------------------------------------------------------

void write_sums(Build& b) {
    std::vector<std::string> files;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(b.cd, ec);
         !ec && it != fs::recursive_directory_iterator(); it.increment(ec))
        if (it->is_regular_file(ec))
            files.push_back(it->path().lexically_relative(b.cd).generic_string());
    // Sorted because directories are listed in no fixed order; the same CD then gives the same
    // list.
    std::sort(files.begin(), files.end());
    std::vector<SumLine> sums;
    size_t member_count = 0;
    for (const std::string& rel : files) {
        SumLine line;
        line.path = rel;
        if (!sumlist_file_sha256((b.cd / rel).string(), &line.hex)) {
            b.problem("cannot read " + (b.cd / rel).string());
            continue;
        }
        sums.push_back(line);
    }
    // Every archive's members: a .DAT that lib/db does not read as an archive
    // is a plain file of the game's.
    for (const std::string& rel : files) {
        if (text_upper(fs::path(rel).extension().string()) != ".DAT") continue;
        int handle;
        std::string err;
        // A .DAT that does not open as an archive is no problem here: err is dropped, and the file
        // keeps the whole-file line it got above.
        if (archive_open((b.cd / rel).string(), rel, &handle, &err) != 0) continue;
        for (const ArchiveMember& m : archive_members(handle)) {
            SumLine line;
            line.path = rel;
            line.member = m.path();
            // Zero means success here, unlike sumlist_file_sha256 above, which returns true.
            if (archive_member_sha256(m, &line.hex) != 0) {
                b.problem(rel + ": member " + m.path() + " is damaged");
                continue;
            }
            sums.push_back(line);
            member_count++;
        }
        db_exit();
    }
    std::string err;
    // An empty text stands for failure, with the reason in err. A finished CD has at least
    // install.dat and INSTALL, so the list is not empty for want of files.
    std::string text = sumlist_format(sums, &err);
    if (text.empty())
        b.problem(err);
    else if (!write_file(b.cd / "SHA256SUMS", text, fs::perms(0644)))
        b.problem("cannot write " + (b.cd / "SHA256SUMS").string());
    else
        b.step("SHA256SUMS: " + std::to_string(files.size()) + " file(s), " +
               std::to_string(member_count) + " archive member(s)");
}

// ---- output -----------------------------------------------------------------

constexpr long long kDefaultEpoch = 946684800; // 2000-01-01 00:00:00 UTC
// The last second with a four-digit year; a later one would make the date stamp longer than the
// ISO options expect.
constexpr long long kLastEpoch = 253402300799; // 9999-12-31 23:59:59 UTC

// Keeps put_folder from deleting anything but an earlier CD. True for a path that does not exist,
// an empty folder, or a folder with a SHA256SUMS file, which serves as the mark of a CD made here.
bool replaceable(const fs::path& out) {
    std::error_code ec;
    // symlink_status does not follow links: a link to a folder is refused rather than replaced,
    // and a dangling link counts as existing.
    if (!fs::exists(fs::symlink_status(out, ec))) return true;
    if (!fs::is_directory(fs::symlink_status(out, ec))) return false;
    return fs::is_empty(out, ec) || fs::is_regular_file(out / "SHA256SUMS", ec);
}

int put_folder(Build& b) {
    fs::path out = b.opt.out;
    std::error_code ec;
    if (!replaceable(out))
        return fail(out.string() + " exists and is not a CD made by qvcd; remove it first");
    // The old CD has to go first, since a rename cannot replace a folder that is not empty. By now
    // the new one is complete in the work folder, so little time passes without either. Removing a
    // path that does not exist is no error.
    fs::remove_all(out, ec);
    if (!ec) fs::rename(b.cd, out, ec);
    if (ec) return fail("cannot put the CD in " + out.string() + ": " + ec.message());
    return 0;
}

// The one time every file and the volume carry in an ISO image, so that one
// source makes the same bytes: SOURCE_DATE_EPOCH (seconds since 1970, UTC)
// when it is set, else 2000-01-01. Empty when SOURCE_DATE_EPOCH is no such
// number.
std::vector<std::string> reproducible_iso_options() {
    long long epoch = kDefaultEpoch;
    // A variable that is set but empty counts as not set and gives the default date.
    if (const char* e = std::getenv("SOURCE_DATE_EPOCH"); e && *e) {
        char* end = nullptr;
        errno = 0;
        epoch = std::strtoll(e, &end, 10);
        // errno shows a number too large for long long, and a character left at end something like
        // "123x". The empty list returned tells make_iso to stop instead of using a wrong date.
        if (errno || *end || epoch < 0 || epoch > kLastEpoch) return {};
    }
    std::time_t t = std::time_t(epoch);
    const std::tm* utc = std::gmtime(&t);
    if (!utc) return {};
    char stamp[32];
    // The stamp ends in hundredths of a second, fixed at 00: the default epoch gives
    // 2000010100000000. gmtime is used so that the host's time zone has no part in it.
    std::strftime(stamp, sizeof stamp, "%Y%m%d%H%M%S00", utc);
    return {"--set_all_file_dates", stamp, std::string("--modification-date=") + stamp};
}

int make_iso(Build& b) {
    // A volume name from the options is used as it is; only one derived from the source folder
    // goes through cd_volume_id.
    std::string volume =
        b.opt.volume_id.empty()
            ? cd_volume_id(fs::absolute(b.source).lexically_normal().filename().string())
            : b.opt.volume_id;
    fs::path image = b.work / "cd.iso";
    std::vector<std::string> dates = reproducible_iso_options();
    if (dates.empty())
        return fail("SOURCE_DATE_EPOCH is not a number of seconds since 1970 (up to 9999)");
    // xorriso names itself on standard error whatever it is told: its words
    // are shown only when it fails.
    fs::path log = b.work / "xorriso.txt";
    // -r and -J add the Rock Ridge and Joliet names beside the plain ISO ones, and -joliet-long
    // permits longer Joliet names. The dates follow as further options, and the folder to store
    // comes last.
    std::vector<std::string> args{"-as",          "mkisofs", "-quiet", "-r", "-J",
                                  "-joliet-long", "-V",      volume,   "-o", image.string()};
    for (const std::string& a : dates) args.push_back(a);
    args.push_back(b.cd.string());
    std::vector<const char*> argv{b.programs["xorriso"].c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    std::fflush(stdout);
    int status = 0;
    // Started directly and not through run_program because the output has to go to a file, which
    // is shown only on failure.
    if (host_native_run_logged(argv.data(), log.c_str(), &status) != HOST_OK || status != 0) {
        std::string said;
        read_file(log, &said);
        std::fputs(said.c_str(), stderr);
        return fail("xorriso failed (status " + std::to_string(status) + ") making " + b.opt.out);
    }
    std::error_code ec;
    // The image was first made whole in the work folder, so nothing reaches standard output unless
    // xorriso succeeded.
    if (b.opt.out == "-") {
        FILE* f = std::fopen(image.c_str(), "rb");
        if (!f) return fail("cannot read " + image.string());
        char buf[65536];
        size_t n;
        bool ok = true;
        // Stops at the first short write; the flush below then catches an error in what stdio
        // still held.
        while (ok && (n = std::fread(buf, 1, sizeof buf, f)) > 0)
            ok = std::fwrite(buf, 1, n, stdout) == n;
        std::fclose(f);
        if (!ok || std::fflush(stdout) != 0)
            return fail(std::string("cannot write to standard output: ") + std::strerror(errno));
        return 0;
    }
    // Works as a plain rename because the work folder lies beside the target. An existing file of
    // that name is replaced.
    fs::rename(image, b.opt.out, ec);
    if (ec) return fail("cannot write " + b.opt.out + ": " + ec.message());
    return 0;
}

// A fresh folder for the work, beside near (so the CD is renamed into place).
fs::path fresh_folder(const fs::path& near) {
    std::random_device random;
    std::error_code ec;
    for (int tries = 0; tries < 100; tries++) {
        char tag[24];
        std::snprintf(tag, sizeof tag, ".qvcd-%08x", unsigned(random()));
        fs::path p = near / tag;
        // create_directory returns false without an error when the name is taken, so an existing
        // folder is never shared and another number is tried. When near cannot be written to, all
        // tries fail and the empty path tells the caller.
        if (fs::create_directory(p, ec) && !ec) return p;
    }
    return {};
}

} // namespace

std::string cd_volume_id(const std::string& folder_name) {
    std::string id;
    for (char c : text_upper(folder_name)) {
        // An ISO 9660 volume identifier has at most 32 characters, drawn here from A to Z, 0 to 9
        // and the underscore. "My Game 2" becomes "MY_GAME_2", and a name of 40 characters loses
        // its last 8.
        if (id.size() == 32) break;
        id += ((c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_') ? c : '_';
    }
    return id.empty() ? "CDROM" : id;
}

// Looks for the needed programs, builds the CD in a work folder, checks it, and puts it in place
// only at the end. Returns 0 or 1; messages have been printed by then.
int cd_build(const CdBuildOptions& opt) {
    Build b;
    b.opt = opt;
    std::error_code ec;
    b.source = fs::absolute(opt.source, ec);
    if (ec || !fs::is_directory(b.source, ec)) return fail(opt.source + ": not a folder");
    // Done before any folder is made, so that a missing xorriso is reported at once and leaves
    // nothing behind.
    if (opt.iso) {
        char found[4096];
        if (host_native_find("xorriso", found, sizeof found) != HOST_OK)
            return fail(
                "xorriso is not installed (Debian package xorriso); it makes the ISO image " +
                opt.out);
        b.programs["xorriso"] = found;
    }
    if (!need(b, "setup", "as the CD's installer (INSTALL)")) return 1;

    // The work folder goes beside the output so that the final rename stays on one file system.
    // Output to "-" has no such place and uses the temporary folder.
    fs::path near = opt.out == "-" ? fs::temp_directory_path(ec)
                                   : fs::absolute(opt.out, ec).lexically_normal().parent_path();
    b.work = fresh_folder(near);
    // The last early return. From here on the code must run through to remove_all at the end, or
    // the work folder would be left behind.
    if (b.work.empty()) return fail("cannot make a work folder in " + near.string());
    b.cd = b.work / "cd";
    b.stage = b.work / "install";
    fs::create_directories(b.cd, ec);
    fs::create_directories(b.stage, ec);

    // The order matters: the CD's files come first because the file lists are completed from them,
    // install.dat is packed once the stage is full, and the sums come last because they cover all
    // the rest. Any problem skips the steps after it.
    copy_cd_files(b);
    if (!b.problems) make_install(b);
    if (!b.problems && pack_folder(b, b.stage, b.cd / "install.dat"))
        copy_program(b, "setup", b.cd / "INSTALL");
    if (!b.problems) make_autorun(b);
    if (!b.problems) write_sums(b);
    int rc = b.problems ? 1 : 0;
    if (rc == 0) {
        // The finished CD, as setup and autorun will read it.
        LintReport report;
        std::string err;
        fs::path silences = find_part(b.source, "LINT.TXT", false);
        // The silences must be in the report before lintCd fills it. LINT.TXT is optional.
        if (!silences.empty() &&
            lintLoadSilences(silences.string(), silences.string(), &report, &err) != 0) {
            rc = fail("the silences cannot be read: " + err);
        } else if (lintCd(b.cd.c_str(), &report, &err) != 0) {
            rc = fail("the CD cannot be checked: " + err);
        } else if (!report.problems.empty()) {
            std::string text = report.text(), line;
            // fail serves here only to print each line with the program's prefix; its result is
            // not used.
            TextLines lines{text};
            while (lines.next(&line)) fail(line);
            fail("qvlint: " + report.summary() + " on the CD");
            // Mere warnings are printed but leave rc at 0, so the CD is still made.
            if (report.errors()) rc = 1;
        } else if (report.silenced) {
            b.step("qvlint: " + report.summary());
        }
    }
    // With a problem in the build nothing is put out. When only the check failed, a folder is
    // still delivered with status 1, but no image is made.
    if (b.problems == 0) {
        if (!opt.iso) {
            if (put_folder(b)) rc = 1; // also with qvlint's problems: to be looked at
        } else if (rc == 0 && make_iso(b)) {
            rc = 1;
        }
    }
    if (rc == 0 && opt.out != "-") b.step("CD: " + opt.out);
    // After put_folder the CD has been renamed away, so this removes just the stage and other
    // leftovers; when the build failed it removes the unfinished CD as well.
    fs::remove_all(b.work, ec);
    return rc;
}
