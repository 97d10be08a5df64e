// autorunDlg: the launcher's dialog. See autorunDlg.h for the index.
//
// Decisions of this module:
//   - A [Strings] key that AUTORUN.INI lacks shows "*STRING ERROR!*" (the
//     installer's text for the same case) and traces the key's name.
//   - Readme without ViewReadme TextFile starts the viewer alone.
//   - Keys, paths and command lines are built in 260-byte buffers (Play reads
//     "Path" into 256 bytes). What does not fit is refused, never cut: a key
//     that does not fit counts as a key that does not open, a command line or
//     path that does not fit as a program that does not start.
//   - The start-up sound image stays in memory for the life of the dialog.
//   - ErrCreateProcess comes from the CD and is used as a format: only "%s"
//     (twice at most) and "%%" are replaced, so the text cannot make the
//     formatting read arguments that are not there.
//   - On this system the DirectX setup library does not exist: its call
//     reports DSETUPERR_BADWINDOWSVERSION (the system cannot use it), and a
//     restart asked for by a result of 1 is traced, not carried out.
//   - The program's own icon and the CD's icon are decoded and kept as the
//     current icon and handed to the window (video_set_icon).
//   - Keyboard: Tab and Shift+Tab move the focus among the visible, enabled
//     buttons (a dotted frame shows it), Enter presses the focused button,
//     Space presses it on release, Esc is Exit. A click gives the button the
//     focus; the button acts when the mouse is released over it.
//   - Trace lines are the host's debugger output: nobody sees them unless
//     "DEBUGACTIVE" switches it on (lib/host/text.h).
//   - "Error loading database." keeps its text; a line on standard error
//     (and in the transcript) follows it with the archive's path and why it
//     could not be read.
//   - A button is drawn released before its command runs, so its pressed
//     picture does not stay through the command's boxes and programs.
//   - Verify: a seventh button, VERIFYU/VERIFYD, shown (and in the tab order
//     between Readme and Uninstall) only while the product counts as
//     installed, as Play is. It stands in Uninstall's row, to its left, so
//     the column of the other buttons keeps its places. A click runs the
//     installer of [Install] Run (its first token) with /VERIFY and waits
//     for it, then says what it found in a box, as a user of a dialog
//     expects (the installer's lines go to a terminal nobody sees): all as
//     on the CD (VerifyOK); files missing or changed, with the question
//     whether to copy them again (VerifyDamaged, followed by the first five
//     files the check names in its report, /REPORT= C:\WINDOWS\QVVERIFY.TXT,
//     and VerifyMore with the number of the others; the report is removed
//     once read; Yes runs /REPAIR, waits, and shows RepairOK or
//     RepairFailed); anything else (VerifyFailed).
//     Those texts have built-in defaults, so a CD made before Verify shows
//     sensible texts; the caption is the dialog's title. The dialog does not
//     respond while the installer runs, as with Ereg.
//   - Button pictures: each may come from AUTORUN.DAT as NAME.BMP (the
//     built-in picture's name: INSTALLU.BMP, UNINSTALLX.BMP, VERIFYD.BMP...),
//     read with the bounds-checked BMP reader. One that is missing, cannot
//     be read or is not the built-in picture's size (128 x 32: the dialog's
//     places are made for it) is traced and the built-in picture shown.
//   - The start-up sound is handed whole to the host's sound call, which
//     decodes what SDL's WAV reader knows (PCM, float, the ADPCM forms,
//     A-law and mu-law); what it refuses is traced and stays silent.
#include "autoplay/autorunDlg.h"

#include "autoplay/autorunkeys.h"
#include "autoplay/resource.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/registry.h"
#include "lib/host/text.h"
#include "lib/host/video.h"

#include <cerrno>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr const char* kAppPaths = HOST_REG_APP_PATHS;
constexpr const char* kUninstall = HOST_REG_UNINSTALL;

// Dialog resource 102, in dialog units.
constexpr int kDialogW = 340, kDialogH = 234;
struct ControlDef {
    int id;
    const char* caption;
    int x, y, cx, cy;
    bool visible;
};
// In tab order.
constexpr ControlDef kControls[AUTORUN_BUTTONS] = {
    {IDC_INSTALL, "install", 165, 85, 85, 20, true},
    {IDC_PLAY, "play", 165, 85, 85, 20, false},
    {IDC_DIRECTX, "directx", 165, 115, 85, 20, true},
    {IDC_README, "readme", 165, 145, 85, 20, true},
    {IDC_VERIFY, "verify", 75, 175, 85, 19, false},
    {IDC_UNINSTALL, "uninstall", 165, 175, 85, 19, true},
    {IDC_EXIT, "exit", 165, 204, 85, 20, true},
};

constexpr uint32_t kFace = 0xC0C0C0; // the dialog's face colour

// Key codes (video.h numbering).
enum {
    KEY_ESC = 0x01,
    KEY_TAB = 0x0F,
    KEY_ENTER = 0x1C,
    KEY_LSHIFT = 0x2A,
    KEY_RSHIFT = 0x36,
    KEY_SPACE = 0x39,
    KEY_KPENTER = 0x9C,
};

__attribute__((format(printf, 1, 2))) void trace(const char* fmt, ...) {
    va_list ap;
    va_start(ap, fmt);
    host_debug_vprintf(fmt, ap);
    va_end(ap);
}

// Copies src into out (size bytes) when it fits: true, else out is "".
bool copy_fits(char* out, size_t size, const char* src) {
    size_t n = std::strlen(src);
    if (n >= size) {
        if (size) out[0] = 0;
        return false;
    }
    std::memcpy(out, src, n + 1);
    return true;
}

// out = a + sep + b when it fits in size bytes.
bool join(char* out, size_t size, const char* a, const char* sep, const char* b) {
    int n = std::snprintf(out, size, "%s%s%s", a, sep, b);
    if (n < 0 || size_t(n) >= size) {
        if (size) out[0] = 0;
        return false;
    }
    return true;
}

// Copies text into a fixed slot, cutting what does not fit.
void copy_cut(char* out, size_t size, const char* src) {
    size_t n = std::strlen(src);
    if (n >= size) n = size - 1;
    std::memcpy(out, src, n);
    out[n] = 0;
}

bool get_key(AutorunDlg* dlg, const char* section, const char* key, const char** value) {
    char* v = nullptr;
    if (!dlg->config_ok || !cfgGetString(&dlg->config, section, key, &v) || !v) return false;
    *value = v;
    return true;
}

// Reads a string value of HKEY_LOCAL_MACHINE\key (opened with access
// 0xF003F) into buf: 1, or 0 when the key does not open or the value cannot
// be read into size bytes.
int read_machine_value(const char* key, const char* value, char* buf, size_t size) {
    buf[0] = 0;
    HostRegKey* k = nullptr;
    if (host_reg_open(HOST_HKEY_LOCAL_MACHINE, key, &k) != 0) return 0;
    int rc = host_reg_query_string(k, value, buf, size);
    host_reg_close(k);
    if (rc != 0) buf[0] = 0;
    return rc == 0;
}

// A message box whose text and caption are kept in the dialog's slots.
int box(AutorunDlg* dlg, const char* text, const char* caption, int flags) {
    copy_cut(dlg->message, sizeof dlg->message, text);
    copy_cut(dlg->caption, sizeof dlg->caption, caption);
    dlg->dirty = true;
    return host_msgbox(dlg->caption, dlg->message, flags);
}

// A message of [Strings] with a caption of [Strings].
int string_box(AutorunDlg* dlg, const char* text_key, const char* caption_key, int flags) {
    return box(dlg, AutorunString(dlg, text_key), AutorunString(dlg, caption_key), flags);
}

void quit(AutorunDlg* dlg) {
    dlg->quit = true;
    dlg->exit_code = 0;
}

AutorunButton* button_by_id(AutorunDlg* dlg, int id) {
    for (auto& b : dlg->buttons)
        if (b.id == id) return &b;
    return nullptr;
}

bool load_resource_bitmap(const char* name, dib_image* out) {
    const autorun_resource* r = autorunFindResource(name);
    if (!r || r->size < 14 || r->data[0] != 'B' || r->data[1] != 'M') return false;
    return dibDecode(r->data + 14, r->size - 14, out, nullptr) == DIB_OK;
}

} // namespace

int LoadButtonPicture(const char* name, dib_image* out) {
    dib_image builtin;
    bool have = load_resource_bitmap(name, &builtin);
    char member[40];
    std::snprintf(member, sizeof member, "%s.BMP", name);
    db_file* f = db_fopen(member, "rb");
    if (!f) {
        trace("LoadButtonPicture: no %s in database, the built-in picture is shown\n", member);
    } else {
        db_fclose(f);
        dib_image img;
        if (!LoadDatabaseBitmap(member, &img, nullptr)) {
            trace("LoadButtonPicture: %s cannot be read, the built-in picture is shown\n", member);
        } else if (have && (img.width != builtin.width || img.height != builtin.height)) {
            trace("LoadButtonPicture: %s is %dx%d, not %dx%d; the built-in picture is shown\n",
                  member, img.width, img.height, builtin.width, builtin.height);
        } else {
            *out = std::move(img);
            return 1;
        }
    }
    if (have) *out = std::move(builtin);
    return have ? 1 : 0;
}

namespace {

// Attaches the "U", "D" and "X" images of a button and sizes it to the "U"
// image, as a bitmap button does.
void auto_load(AutorunButton* b) {
    char name[32], upper[24];
    size_t n = 0;
    for (; b->caption[n] && n + 1 < sizeof upper; n++)
        upper[n] =
            char(b->caption[n] >= 'a' && b->caption[n] <= 'z' ? b->caption[n] - 32 : b->caption[n]);
    upper[n] = 0;
    std::snprintf(name, sizeof name, "%sU", upper);
    b->loaded = LoadButtonPicture(name, &b->up);
    std::snprintf(name, sizeof name, "%sD", upper);
    b->has_down = LoadButtonPicture(name, &b->down);
    std::snprintf(name, sizeof name, "%sX", upper);
    b->has_disabled = autorunFindResource(name) && LoadButtonPicture(name, &b->disabled);
    if (b->loaded) b->w = b->up.width, b->h = b->up.height;
}

void set_icon_from(AutorunDlg* dlg, const ico_file& ico, bool from_cd) {
    dlg->icon = ico.images[0];
    dlg->has_icon = true;
    dlg->icon_from_cd = from_cd;
    const dib_image& px = dlg->icon.pixels;
    if (px.width > 0 && px.height > 0 && px.pixels.size() == size_t(px.width) * size_t(px.height))
        video_set_icon(px.width, px.height, px.pixels.data());
}

bool focusable(const AutorunButton& b) {
    return b.visible && b.enabled;
}

void move_focus(AutorunDlg* dlg, int step) {
    for (int i = 1; i <= AUTORUN_BUTTONS; i++) {
        int k =
            ((dlg->focus < 0 ? (step > 0 ? -1 : 0) : dlg->focus) + step * i + 2 * AUTORUN_BUTTONS) %
            AUTORUN_BUTTONS;
        if (focusable(dlg->buttons[k])) {
            dlg->focus = k;
            dlg->dirty = true;
            return;
        }
    }
}

void default_focus(AutorunDlg* dlg) {
    dlg->focus = -1;
    for (int i = 0; i < AUTORUN_BUTTONS; i++)
        if (focusable(dlg->buttons[i])) {
            dlg->focus = i;
            break;
        }
}

void blit(AutorunDlg* dlg, const dib_image& img, int x0, int y0) {
    for (int y = 0; y < img.height; y++) {
        int dy = y0 + y;
        if (dy < 0 || dy >= dlg->height) continue;
        for (int x = 0; x < img.width; x++) {
            int dx = x0 + x;
            if (dx < 0 || dx >= dlg->width) continue;
            dlg->frame[size_t(dy) * dlg->width + dx] =
                img.pixels[size_t(y) * img.width + x] & 0xFFFFFF;
        }
    }
}

// The standard focus frame: a dotted rectangle inside the button, every
// other pixel inverted.
void focus_frame(AutorunDlg* dlg, const AutorunButton& b) {
    int x0 = b.x + 4, y0 = b.y + 4, x1 = b.x + b.w - 5, y1 = b.y + b.h - 5;
    auto invert = [dlg](int x, int y) {
        if (x >= 0 && y >= 0 && x < dlg->width && y < dlg->height)
            dlg->frame[size_t(y) * dlg->width + x] ^= 0xFFFFFF;
    };
    for (int x = x0; x <= x1; x += 2) invert(x, y0), invert(x, y1);
    for (int y = y0 + 2; y < y1; y += 2) invert(x0, y), invert(x1, y);
}

void present(AutorunDlg* dlg) {
    AutorunDlgPaint(dlg);
    video_surface s;
    int rc = video_lock(&s);
    if (rc == VIDEO_ELOST && video_restore() == 0) rc = video_lock(&s);
    if (rc != VIDEO_OK) return;
    for (int y = 0; y < dlg->height && y < s.height; y++) {
        uint32_t* row = reinterpret_cast<uint32_t*>(s.pixels + size_t(y) * s.pitch);
        for (int x = 0; x < dlg->width && x < s.width; x++)
            row[x] = dlg->frame[size_t(y) * dlg->width + x];
    }
    video_unlock();
    dlg->dirty = false;
}

// ErrCreateProcess for a program that did not start: the program's name, or
// the command line up to its first space, split into file name and extension.
void report_start_failure(AutorunDlg* dlg, const char* program, const char* cmdline) {
    char name[AUTORUN_PATH] = "";
    if (program) {
        copy_cut(name, sizeof name, program);
    } else if (cmdline) {
        copy_cut(name, sizeof name, cmdline);
        char* space = std::strchr(name, ' ');
        if (space) *space = 0;
    }
    char fname[AUTORUN_PATH], ext[AUTORUN_PATH], text[AUTORUN_MESSAGE];
    AutorunSplitName(name, fname, sizeof fname, ext, sizeof ext);
    AutorunFormat2(text, sizeof text, AutorunString(dlg, "ErrCreateProcess"), fname, ext);
    box(dlg, text, AutorunString(dlg, "ErrTitle"), HOST_MB_ICONSTOP);
}

} // namespace

// ---- text helpers ----------------------------------------------------------

const char* AutorunString(AutorunDlg* dlg, const char* key) {
    const char* v;
    if (get_key(dlg, "Strings", key, &v)) return v;
    const AutorunText* t = autorunStringFind(key);
    if (t && t->text) return t->text;
    trace("AutorunString: no key '%s' in [Strings] of AUTORUN.INI\n", key);
    return AUTORUN_STRING_ERROR;
}

void AutorunFormat2(char* out, size_t size, const char* format, const char* a, const char* b) {
    if (!size) return;
    const char* args[2] = {a, b};
    int next = 0;
    size_t n = 0;
    auto put = [&](char c) {
        if (n + 1 < size) out[n++] = c;
    };
    for (const char* p = format; *p; p++) {
        if (p[0] == '%' && p[1] == 's') {
            const char* s = next < 2 ? args[next] : "";
            next++;
            for (; s && *s; s++) put(*s);
            p++;
        } else if (p[0] == '%' && p[1] == '%') {
            put('%');
            p++;
        } else {
            put(*p);
        }
    }
    out[n] = 0;
}

void AutorunSplitName(const char* path, char* fname, size_t fsize, char* ext, size_t esize) {
    const char* base = path;
    for (const char* p = path; *p; p++)
        if (host_is_sep(*p) || (*p == ':' && p == path + 1)) base = p + 1;
    const char* dot = std::strrchr(base, '.');
    size_t flen = dot ? size_t(dot - base) : std::strlen(base);
    if (fsize) {
        size_t k = flen < fsize - 1 ? flen : fsize - 1;
        std::memcpy(fname, base, k);
        fname[k] = 0;
    }
    if (esize) copy_cut(ext, esize, dot ? dot : "");
}

int AutorunDluToPixelsX(int units) {
    int64_t v = int64_t(units) * 6;
    return int(v >= 0 ? (v + 2) / 4 : -((-v + 2) / 4));
}

int AutorunDluToPixelsY(int units) {
    int64_t v = int64_t(units) * 13;
    return int(v >= 0 ? (v + 4) / 8 : -((-v + 4) / 8));
}

// ---- DirectX setup ---------------------------------------------------------

int DirectXSetupA(void* window, const char* source, uint32_t flags) {
    (void)window, (void)flags;
    trace("DirectXSetupA: DirectX setup is not available on this system (source '%s')\n", source);
    return DSETUPERR_BADWINDOWSVERSION;
}

// ---- construction and initialisation ----------------------------------------

int LoadAutorunConfig(AutorunDlg* dlg) {
    dlg->config_ok = cfgInit(&dlg->config, 10) != 0;
    if (!dlg->config_ok) return 0;
    Config* c = &dlg->config;
    for (const AutorunKey& k : kAutorunKeys)
        if (k.flags & AK_DEFAULT) cfgSetString(c, k.section, k.key, k.text);
    cfgLoad(c, "AUTORUN.INI", 1);
    return 1;
}

void AutorunDlgLayout(AutorunDlg* dlg) {
    dlg->width = AutorunDluToPixelsX(kDialogW);
    dlg->height = AutorunDluToPixelsY(kDialogH);
    for (int i = 0; i < AUTORUN_BUTTONS; i++) {
        AutorunButton& b = dlg->buttons[i];
        const ControlDef& d = kControls[i];
        b.id = d.id;
        b.caption = d.caption;
        b.x = AutorunDluToPixelsX(d.x);
        b.y = AutorunDluToPixelsY(d.y);
        b.w = AutorunDluToPixelsX(d.cx);
        b.h = AutorunDluToPixelsY(d.cy);
        b.visible = d.visible;
    }
}

namespace {

// After "Error loading database.": the archive's path and why it could not
// be read, for the user who starts the launcher from a terminal.
void report_archive_failure(const char* name) {
    char native[HOST_PATH_MAX];
    const char* path = host_to_native(name, native, sizeof native) == HOST_OK ? native : name;
    const char* why = "not an archive, or its directory is damaged";
    if (FILE* f = host_fopen(name, "rb"))
        std::fclose(f);
    else
        why = std::strerror(host_last_errno() ? host_last_errno() : ENOENT);
    char line[HOST_PATH_MAX + 256];
    std::snprintf(line, sizeof line, "autorun: %s (%s): %s", name, path, why);
    host_error_line(line);
}

} // namespace

void AutorunDlgConstruct(AutorunDlg* dlg) {
    AutorunDlgLayout(dlg);
    dlg->database = db_init("AUTORUN.DAT", nullptr, nullptr);
    if (dlg->database < 0) {
        host_msgbox("Autorun Internal Error", "Error loading database.", HOST_MB_ICONSTOP);
        report_archive_failure("AUTORUN.DAT");
    }
    LoadAutorunConfig(dlg);
}

int OnInitDialog(AutorunDlg* dlg) {
    const char* v;
    // 1. The caption.
    if (get_key(dlg, "General", "Title", &v)) copy_cut(dlg->title, sizeof dlg->title, v);

    // 2. The buttons' images, in the order the controls are attached.
    for (int id :
         {IDC_INSTALL, IDC_DIRECTX, IDC_PLAY, IDC_UNINSTALL, IDC_EXIT, IDC_README, IDC_VERIFY})
        auto_load(button_by_id(dlg, id));

    // 3. The background.
    if (get_key(dlg, "General", "Background", &v)) {
        trace("OnInitDialog(): Loading background bitmap '%s'\n", v);
        dib_palette pal;
        dlg->has_background = LoadDatabaseBitmap(v, &dlg->background, &pal) != 0;
        SetPalette(dlg, dlg->has_background && pal.count ? &pal : nullptr);
    } else {
        host_msgbox("Database Error",
                    "Could not find Background entry in [General] section of AUTORUN.INI.",
                    HOST_MB_ICONSTOP);
    }

    // 4. The sound.
    if (get_key(dlg, "General", "Sound", &v)) PlayDatabaseSound(v, 5, &dlg->sound);

    // 5. The icon: the CD's first image, or the program's own.
    ico_file ico;
    if (get_key(dlg, "General", "Icon", &v) && LoadDatabaseIcon(v, &ico)) {
        set_icon_from(dlg, ico, true);
    } else {
        const autorun_resource* r = autorunFindResource("128");
        if (r && icoDecode(r->data, r->size, &ico) == ICO_OK) set_icon_from(dlg, ico, false);
    }

    // 6. Which of Install and Play, and the default focus.
    UpdateButtons(dlg);
    default_focus(dlg);
    dlg->dirty = true;
    return 1;
}

void AutorunDlgDestroy(AutorunDlg* dlg) {
    dlg->background = dib_image{};
    dlg->has_background = false;
    dlg->has_palette = false;
    if (dlg->config_ok) cfgExit(&dlg->config);
    dlg->config_ok = false;
    db_exit();
    dlg->database = -1;
}

// ---- the buttons -----------------------------------------------------------

void UpdateButtons(AutorunDlg* dlg) {
    const char* exe;
    if (!get_key(dlg, "Registry", "Executable", &exe)) {
        host_msgbox("Database Error",
                    "Could not find Executable entry in the [Registry] section of AUTORUN.INI.",
                    HOST_MB_ICONSTOP);
        return;
    }
    char key[AUTORUN_PATH], path[AUTORUN_PATH];
    bool installed = false;
    if (join(key, sizeof key, kAppPaths, "\\", exe)) {
        trace("UpdateButtons(): szAppKey is '%s'\n", key);
        if (read_machine_value(key, "Path", path, sizeof path)) {
            trace("UpdateButtons: szPath = '%s'\n", path);
            installed = true;
        }
    }
    AutorunButton* install = button_by_id(dlg, IDC_INSTALL);
    AutorunButton* play = button_by_id(dlg, IDC_PLAY);
    AutorunButton* uninstall = button_by_id(dlg, IDC_UNINSTALL);
    AutorunButton* verify = button_by_id(dlg, IDC_VERIFY);
    install->enabled = install->visible = !installed;
    play->enabled = play->visible = installed;
    uninstall->enabled = installed;
    verify->enabled = verify->visible = installed;
    if (dlg->focus >= 0 && !focusable(dlg->buttons[dlg->focus])) default_focus(dlg);
    dlg->dirty = true;
}

void OnInstall(AutorunDlg* dlg) {
    const char* run;
    if (!get_key(dlg, "Install", "Run", &run)) {
        host_msgbox("Database Error", "Could not find Run in [Install] section in AUTORUN.INI",
                    HOST_MB_ICONSTOP);
        return;
    }
    if (RunProcess(dlg, nullptr, run, nullptr, 0)) quit(dlg);
}

void OnPlay(AutorunDlg* dlg) {
    const char* exe = "";
    get_key(dlg, "Registry", "Executable", &exe);
    char key[AUTORUN_PATH], path[AUTORUN_PLAY_PATH], game[AUTORUN_PATH];
    bool ok = join(key, sizeof key, kAppPaths, "\\", exe);
    if (ok) {
        trace("OnPlay(): Reg key is '%s'\n", key);
        ok = read_machine_value(key, "Path", path, sizeof path) &&
             join(game, sizeof game, path, "\\", exe);
    }
    if (ok) {
        const char* ereg;
        if (get_key(dlg, "Play", "Ereg", &ereg)) {
            char ereg_path[AUTORUN_PATH], ereg_dir[AUTORUN_PATH];
            if (join(ereg_path, sizeof ereg_path, path, "\\", ereg)) {
                copy_fits(ereg_dir, sizeof ereg_dir, ereg_path);
                char* slash = std::strrchr(ereg_dir, '\\');
                if (slash)
                    *slash = 0;
                else
                    ereg_dir[0] = 0;
                RunProcess(dlg, ereg_path, nullptr, ereg_dir[0] ? ereg_dir : nullptr, 1);
            } else {
                trace("OnPlay(): Ereg path is too long\n");
            }
        }
        if (RunProcess(dlg, game, nullptr, path, 0)) {
            quit(dlg);
            return;
        }
    }
    string_box(dlg, "ErrRegPath", "ErrTitle", HOST_MB_ICONSTOP);
}

void OnUninstall(AutorunDlg* dlg) {
    const char* title;
    if (!get_key(dlg, "Registry", "Title", &title)) {
        host_msgbox("Error",
                    "Couldn't find title in [Registry] section of AUTORUN.INI in database.",
                    HOST_MB_ICONSTOP);
        return;
    }
    char key[AUTORUN_PATH], command[AUTORUN_PATH];
    if (join(key, sizeof key, kUninstall, "\\", title)) {
        trace("szUninstallKey is %s\n", key);
        if (read_machine_value(key, "UninstallString", command, sizeof command) &&
            RunProcess(dlg, nullptr, command, nullptr, 0)) {
            quit(dlg);
            return;
        }
    }
    string_box(dlg, "ErrRegUninstall", "ErrTitle", HOST_MB_ICONSTOP);
}

namespace {

constexpr int kVerifyNamed = 5; // files named in the box; the rest are counted

// The report of setup /VERIFY /REPORT= (see OnVerify): the first files it
// names, one a line, then VerifyMore with the number of the others; "" when
// there is no report or it names nothing. The report is removed.
std::string verify_report_text(AutorunDlg* dlg, const char* report) {
    std::string names;
    int count = 0;
    if (FILE* f = host_fopen(report, "rb")) {
        char line[AUTORUN_PATH];
        while (std::fgets(line, sizeof line, f)) {
            line[std::strcspn(line, "\r\n")] = 0;
            if (!line[0]) continue;
            if (++count <= kVerifyNamed) names += std::string(names.empty() ? "" : "\n") + line;
        }
        std::fclose(f);
    }
    host_remove(report);
    if (count > kVerifyNamed) {
        char more[AUTORUN_PATH];
        AutorunFormat2(more, sizeof more, AutorunString(dlg, "VerifyMore"),
                       std::to_string(count - kVerifyNamed).c_str(), nullptr);
        names += std::string("\n") + more;
    }
    return names;
}

} // namespace

void OnVerify(AutorunDlg* dlg) {
    // The installer of [Install] Run (its first token), started with
    // /VERIFY and then, when the user agrees, with /REPAIR. The check writes
    // the files it finds missing or changed to a report in the Windows
    // folder, which the question names.
    const char* run = "";
    get_key(dlg, "Install", "Run", &run);
    char program[AUTORUN_PATH], command[AUTORUN_PATH], windows[AUTORUN_PATH];
    char report[AUTORUN_PATH] = "", check[AUTORUN_PATH];
    copy_cut(program, sizeof program, run);
    if (char* space = std::strchr(program, ' ')) *space = 0;
    if (host_windows_dir(windows, sizeof windows) < 0 ||
        !join(report, sizeof report, windows, "\\", "QVVERIFY.TXT") ||
        !join(check, sizeof check, "/VERIFY /REPORT=", report, ""))
        copy_cut(check, sizeof check, "/VERIFY");
    host_remove(report);
    auto start = [&](const char* sw, int* status) {
        if (!join(command, sizeof command, program, " ", sw)) {
            trace("OnVerify(): the installer's command line is too long\n");
            report_start_failure(dlg, program, nullptr);
            return false;
        }
        trace("OnVerify(): running '%s'\n", command);
        return RunProcess(dlg, nullptr, command, nullptr, 1, status) != 0;
    };
    int status = -1;
    const bool started = start(check, &status);
    const std::string named = verify_report_text(dlg, report);
    if (!started) return;
    trace("OnVerify(): the check ended with %d\n", status);
    if (status == 0) {
        box(dlg, AutorunString(dlg, "VerifyOK"), dlg->title, HOST_MB_ICONINFO);
        return;
    }
    if (status != 1) {
        box(dlg, AutorunString(dlg, "VerifyFailed"), dlg->title, HOST_MB_ICONSTOP);
        return;
    }
    std::string question = AutorunString(dlg, "VerifyDamaged");
    if (!named.empty()) question += "\n\n" + named;
    if (box(dlg, question.c_str(), dlg->title, HOST_MB_YESNO | HOST_MB_ICONQUESTION) != HOST_ID_YES)
        return;
    if (!start("/REPAIR", &status)) return;
    trace("OnVerify(): the repair ended with %d\n", status);
    if (status == 0)
        box(dlg, AutorunString(dlg, "RepairOK"), dlg->title, HOST_MB_ICONINFO);
    else
        box(dlg, AutorunString(dlg, "RepairFailed"), dlg->title, HOST_MB_ICONSTOP);
}

void OnReadme(AutorunDlg* dlg) {
    const char *viewer = "", *file;
    get_key(dlg, "ViewReadme", "Viewer", &viewer);
    char command[AUTORUN_PATH];
    bool fits = get_key(dlg, "ViewReadme", "TextFile", &file)
                    ? join(command, sizeof command, viewer, " ", file)
                    : copy_fits(command, sizeof command, viewer);
    if (!fits) {
        trace("OnReadme(): the viewer's command line is too long\n");
        report_start_failure(dlg, nullptr, viewer);
        return;
    }
    RunProcess(dlg, nullptr, command, nullptr, 0);
}

void OnExit(AutorunDlg* dlg) {
    quit(dlg);
}

void OnDirectX(AutorunDlg* dlg) {
    if (string_box(dlg, "DXConfirm", "DXCaption", HOST_MB_YESNO) != HOST_ID_YES) return;
    int result = dlg->dsetup(dlg, "\\directx", AUTORUN_DSETUP_FLAGS);
    if (result == DSETUPERR_SUCCESS) {
        string_box(dlg, "DXSuccess", "DXCaption", HOST_MB_OK);
        return;
    }
    if (result == DSETUPERR_SUCCESS_RESTART) {
        if (string_box(dlg, "DXRestart", "DXCaption", HOST_MB_YESNO | HOST_MB_ICONQUESTION) ==
            HOST_ID_YES)
            trace("OnDirectX(): a restart of the computer is not available on this system\n");
        else
            string_box(dlg, "DXReboot", "DXCaption", HOST_MB_ICONWARNING);
        return;
    }
    const char* key;
    switch (result) {
        case DSETUPERR_BADWINDOWSVERSION:
            key = "DXBadWindowsVersion";
            break;
        case DSETUPERR_SOURCEFILENOTFOUND:
            key = "DXSourceFileNotFound";
            break;
        case DSETUPERR_BADSOURCESIZE:
            key = "DXBadSourceSize";
            break;
        case DSETUPERR_BADSOURCETIME:
            key = "DXBadSourceTime";
            break;
        case DSETUPERR_NOCOPY:
            key = "DXNoCopy";
            break;
        case DSETUPERR_OUTOFDISKSPACE:
            key = "DXOutOfDiskSpace";
            break;
        case DSETUPERR_CANTFINDINF:
            key = "DXCantFindInf";
            break;
        case DSETUPERR_CANTFINDDIR:
            key = "DXCantFindDir";
            break;
        case DSETUPERR_INTERNAL:
            key = "DXInternal";
            break;
        case DSETUPERR_UNKNOWNOS:
            key = "DXUnknownOS";
            break;
        case DSETUPERR_USERHITCANCEL:
            key = "DXUserHitCancel";
            break;
        case DSETUPERR_NOTPREINSTALLEDONNT:
            key = "DXNotPreinstalledOnNT";
            break;
        default:
            key = "DXUnknown";
            break;
    }
    string_box(dlg, key, "DXCaption", HOST_MB_ICONSTOP);
    string_box(dlg, "DXIncomplete", "DXCaption", HOST_MB_ICONSTOP);
}

void AutorunDlgCommand(AutorunDlg* dlg, int id) {
    switch (id) {
        case IDC_INSTALL:
            OnInstall(dlg);
            break;
        case IDC_PLAY:
            OnPlay(dlg);
            break;
        case IDC_DIRECTX:
            OnDirectX(dlg);
            break;
        case IDC_README:
            OnReadme(dlg);
            break;
        case IDC_UNINSTALL:
            OnUninstall(dlg);
            break;
        case IDC_VERIFY:
            OnVerify(dlg);
            break;
        case IDC_EXIT:
            OnExit(dlg);
            break;
        default:
            break;
    }
}

// ---- programs --------------------------------------------------------------

int RunProcess(AutorunDlg* dlg, const char* program, const char* cmdline, const char* dir, int wait,
               int* exit_status) {
    bool fits = (!program || std::strlen(program) < AUTORUN_PATH) &&
                (!cmdline || std::strlen(cmdline) < AUTORUN_PATH) &&
                (!dir || std::strlen(dir) < AUTORUN_PATH);
    if (fits) {
        int status = 0;
        int rc = host_run(program, cmdline, dir, wait, &status);
        if (exit_status) *exit_status = status;
        if (rc == 0) return 1;
        trace("RunProcess: cannot start '%s' (%d)\n",
              program   ? program
              : cmdline ? cmdline
                        : "",
              rc);
    } else {
        trace("RunProcess: the program name, command line or directory is too long\n");
    }
    report_start_failure(dlg, program, cmdline);
    return 0;
}

// ---- archive members -------------------------------------------------------

int LoadDatabaseBitmap(const char* name, dib_image* bitmap, dib_palette* palette) {
    db_file* f = db_fopen(name, "rb");
    if (!f) {
        trace("LoadDatabaseBitmap: Could not open/find %s in database\n", name);
        return 0;
    }
    uint8_t header[14];
    if (db_fread(header, 1, sizeof header, f) != sizeof header || header[0] != 'B' ||
        header[1] != 'M') {
        trace("LoadDatabaseBitmap: %s is not a valid bitmap file.\n", name);
        db_fclose(f);
        return 0;
    }
    uint32_t file_size = uint32_t(header[2]) | (uint32_t(header[3]) << 8) |
                         (uint32_t(header[4]) << 16) | (uint32_t(header[5]) << 24);
    if (file_size <= sizeof header) {
        trace("LoadDatabaseBitmap: Error reading in bits for file %s\n", name);
        db_fclose(f);
        return 0;
    }
    size_t rest = file_size - sizeof header;
    if (rest > size_t(AUTORUN_MAX_MEMBER)) {
        trace("LoadDatabaseBitmap: Not enough memory to store bitmap\n");
        db_fclose(f);
        return 0;
    }
    std::vector<uint8_t> data(rest);
    if (db_fread(data.data(), 1, rest, f) != rest) {
        trace("LoadDatabaseBitmap: Error reading in bits for file %s\n", name);
        db_fclose(f);
        return 0;
    }
    db_fclose(f);
    dib_image img;
    dib_palette pal;
    int rc = dibDecode(data.data(), data.size(), &img, &pal);
    if (rc != DIB_OK) {
        trace(rc == DIB_EFORMAT
                  ? "LoadDatabaseBitmap: %s is in a bitmap format that is not supported.\n"
              : rc == DIB_ETOOBIG ? "LoadDatabaseBitmap: %s is too large.\n"
                                  : "LoadDatabaseBitmap: Error reading in bits for file %s\n",
              name);
        return 0;
    }
    *bitmap = std::move(img);
    if (palette) *palette = pal;
    return 1;
}

namespace {

// A whole member read into memory: 1, or 0 after a trace line.
int read_member(const char* who, const char* name, std::vector<uint8_t>* out) {
    db_file* f = db_fopen(name, "rb");
    if (!f) {
        trace("%s: Could not open/find %s in database\n", who, name);
        return 0;
    }
    long length = db_filelength(f);
    if (length < 0 || length > AUTORUN_MAX_MEMBER) {
        trace("%s: %s is too large\n", who, name);
        db_fclose(f);
        return 0;
    }
    out->assign(size_t(length), 0);
    size_t got = length ? db_fread(out->data(), 1, size_t(length), f) : 0;
    db_fclose(f);
    if (got != size_t(length)) {
        trace("%s: Error reading %s\n", who, name);
        return 0;
    }
    return 1;
}

} // namespace

int LoadDatabaseIcon(const char* name, ico_file* icon) {
    std::vector<uint8_t> data;
    if (!read_member("LoadDatabaseIcon", name, &data)) return 0;
    ico_file ico;
    int rc = icoDecode(data.data(), data.size(), &ico);
    if (rc != ICO_OK) {
        trace("LoadDatabaseIcon: %s is not an icon file that can be read (%d)\n", name, rc);
        return 0;
    }
    *icon = std::move(ico);
    return 1;
}

int PlayDatabaseSound(const char* name, int flags, std::vector<uint8_t>* image) {
    (void)flags; // always asynchronous from memory (5)
    std::vector<uint8_t> data;
    if (!read_member("PlayDatabaseSound", name, &data)) return 0;
    if (data.empty() || sound_play(data.data(), data.size()) != 0) {
        trace("PlayDatabaseSound: %s is not a sound that can be played\n", name);
        return 0;
    }
    *image = std::move(data);
    return 1;
}

// ---- palette ---------------------------------------------------------------

void SetPalette(AutorunDlg* dlg, const dib_palette* palette) {
    dlg->has_palette = palette != nullptr;
    if (palette) dlg->palette = *palette;
    OnQueryNewPalette(dlg);
}

int OnQueryNewPalette(AutorunDlg* dlg, bool palette_changed_message) {
    (void)palette_changed_message; // background or foreground: the same on a true-colour display
    trace("OnQueryNewPalette %d\n", dlg->query_palette_calls++);
    if (!dlg->has_palette) {
        trace("OnQueryNewPalette: m_pPalette is FALSE\n");
        return 0;
    }
    // The display shows every colour as it is; realizing only records the
    // palette and says whether any entry changed.
    bool changed = dlg->realized.count != dlg->palette.count ||
                   std::memcmp(dlg->realized.colors, dlg->palette.colors,
                               sizeof(uint32_t) * size_t(dlg->palette.count)) != 0;
    dlg->realized = dlg->palette;
    if (changed) dlg->dirty = true;
    return changed ? 1 : 0;
}

void OnPaletteChanged(AutorunDlg* dlg, int window) {
    if (window == 0) return;
    for (const auto& b : dlg->buttons)
        if (b.id == window) return;
    if (window == IDC_PICTURE) return;
    OnQueryNewPalette(dlg, true);
}

// ---- drawing and input -----------------------------------------------------

void AutorunDlgPaint(AutorunDlg* dlg) {
    dlg->frame.assign(size_t(dlg->width) * size_t(dlg->height), kFace);
    if (dlg->has_background) blit(dlg, dlg->background, 0, 0);
    for (int i = 0; i < AUTORUN_BUTTONS; i++) {
        const AutorunButton& b = dlg->buttons[i];
        if (!b.visible || !b.loaded) continue;
        const dib_image* img = &b.up;
        if (!b.enabled && b.has_disabled)
            img = &b.disabled;
        else if (b.enabled && dlg->pressed == i && b.has_down)
            img = &b.down;
        blit(dlg, *img, b.x, b.y);
        if (i == dlg->focus && b.enabled) focus_frame(dlg, b);
    }
}

namespace {

// A button's command, run once the dialog shows the button released.
void press_button(AutorunDlg* dlg, int index) {
    if (dlg->dirty) present(dlg);
    AutorunDlgCommand(dlg, dlg->buttons[index].id);
}

} // namespace

void AutorunDlgHandleKey(AutorunDlg* dlg, int code, bool down) {
    if (code == KEY_LSHIFT || code == KEY_RSHIFT) {
        dlg->shift = down;
        return;
    }
    if (dlg->capture >= 0) return;
    if (down) {
        switch (code) {
            case KEY_TAB:
                move_focus(dlg, dlg->shift ? -1 : 1);
                break;
            case KEY_ENTER:
            case KEY_KPENTER:
                if (dlg->focus >= 0 && focusable(dlg->buttons[dlg->focus]))
                    press_button(dlg, dlg->focus);
                break;
            case KEY_SPACE:
                if (dlg->focus >= 0 && focusable(dlg->buttons[dlg->focus])) {
                    dlg->pressed = dlg->focus;
                    dlg->dirty = true;
                }
                break;
            case KEY_ESC:
                OnExit(dlg);
                break;
            default:
                break;
        }
    } else if (code == KEY_SPACE && dlg->pressed >= 0) {
        int i = dlg->pressed;
        dlg->pressed = -1;
        dlg->dirty = true;
        if (focusable(dlg->buttons[i])) press_button(dlg, i);
    }
}

void AutorunDlgHandleMouse(AutorunDlg* dlg, int x, int y, int buttons) {
    bool was = dlg->mouse_buttons & 1, is = buttons & 1;
    dlg->mouse_buttons = buttons;
    int over = -1;
    for (int i = 0; i < AUTORUN_BUTTONS; i++) {
        const AutorunButton& b = dlg->buttons[i];
        if (focusable(b) && x >= b.x && x < b.x + b.w && y >= b.y && y < b.y + b.h) over = i;
    }
    if (is && !was) {
        if (over >= 0) {
            dlg->capture = over;
            dlg->pressed = over;
            dlg->focus = over;
            dlg->dirty = true;
        }
        return;
    }
    if (dlg->capture < 0) return;
    int captured = dlg->capture;
    if (is) { // held: the button shows pressed while the pointer is over it
        int shown = over == captured ? captured : -1;
        if (shown != dlg->pressed) dlg->pressed = shown, dlg->dirty = true;
        return;
    }
    dlg->capture = -1;
    dlg->pressed = -1;
    dlg->dirty = true;
    if (over == captured) press_button(dlg, captured);
}

int AutorunDlgDoModal(AutorunDlg* dlg) {
    if (video_set_mode(dlg->width, dlg->height, 32) != VIDEO_OK) {
        host_error_line("autorun: no display for the dialog");
        return 1;
    }
    video_set_title(dlg->title);
    OnInitDialog(dlg);
    video_set_title(dlg->title);
    present(dlg);
    while (!dlg->quit) {
        video_pump();
        video_msg m;
        while (video_next_msg(&m)) {
            if (m.type == VIDEO_MSG_QUIT)
                OnExit(dlg);
            else if (m.type == VIDEO_MSG_PAINT || (m.type == VIDEO_MSG_ACTIVATE && m.value)) {
                OnQueryNewPalette(dlg);
                dlg->dirty = true;
            }
        }
        video_key k;
        while (!dlg->quit && video_read_key(&k)) AutorunDlgHandleKey(dlg, k.code, k.down != 0);
        int dx, dy, buttons, x, y;
        video_mouse_read(&dx, &dy, &buttons);
        video_mouse_position(&x, &y);
        if (!dlg->quit) AutorunDlgHandleMouse(dlg, x, y, buttons);
        if (dlg->dirty && !dlg->quit) present(dlg);
        if (!dlg->quit) host_sleep_ms(10);
    }
    video_reset_mode();
    return dlg->exit_code;
}
