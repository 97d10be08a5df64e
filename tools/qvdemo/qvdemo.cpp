// qvdemo: the demo game on the demo CD (QVDEMO.EXE). It stands in for a
// real game: it opens the 640x480 screen in the demo's colours, shows its
// title picture, plays its music, and lays out every level installed beside
// it as a map, in the demo's fonts. Esc quits.
//
//   QVDEMO.EXE                 in the game's folder (or started from anywhere)
//   QVDEMO.EXE --help | --version
//
// Its files, all in the folder it is installed in:
//   QVDEMO.DAT                 archive: COLOR.PAL, FONT0.FON to FONT2.FON, TITLE.PCX
//   DATA\LEVELS\LEVEL1.MAP ..  the levels, LEVEL1.MAP to LEVEL9.MAP: a title
//                              line, then the map's rows (# wall, . floor,
//                              ~ water, $ gold, + door, @ start, E exit)
//   DATA\MUSIC\THEME.WAV       the music (optional)
//
// Exit status: 0 played; 1 its files are missing or the screen cannot be
// opened (said on standard error, and on the screen when it is open); 2 a
// usage error.
//
// Decisions:
// - The game finds its files in the folder it is started in or, failing
//   that, in the folder of its own program, like setup.
// - A level file is read up to 64 KiB; a map keeps at most 40 columns and
//   24 rows, and a title 60 characters. Anything longer is cut, never read
//   past.
// - With no level at all the screen still opens and says where the levels
//   were looked for; Esc then ends the game with status 1.
#include "install/datafile.h"
#include "install/memdbg.h"
#include "lib/color/color.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "lib/host/video.h"
#include "lib/pyx/input.h"
#include "lib/pyx/pyx.h"
#include "lib/pyx/svga.h"
#include "lib/pyx/text.h"
#include "lib/pyx/winmain.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr const char* kUsage = "usage: QVDEMO.EXE\n"
                               "       QVDEMO.EXE --help | --version\n";
constexpr const char* kHelp =
    "Quorvale Demo: shows the levels installed with it on the 640x480 screen; Esc\n"
    "quits. It reads QVDEMO.DAT and DATA\\LEVELS\\LEVEL1.MAP .. LEVEL9.MAP in its\n"
    "folder. QV_VIDEO=headless runs without a display (input from QV_SCRIPT),\n"
    "QV_WINDOWED=1 in a window.\n";

constexpr int kScreenW = 640, kScreenH = 480;
constexpr int kMaxLevels = 9;
constexpr size_t kMaxLevelFile = 64 * 1024;
constexpr size_t kMaxColumns = 40, kMaxRows = 24, kMaxTitle = 60;
constexpr long kMaxMusic = 16l << 20;

struct Level {
    std::string title;
    std::vector<std::string> rows;
};

std::vector<Level> g_levels;
std::string g_folder; // the game's folder, DOS form

// A palette index for a colour of 5 bits a component.
int rgb(int r, int g, int b) {
    return colorTable[(r << 10) | (g << 5) | b];
}

std::string readSmallFile(const char* dos, size_t limit) {
    std::FILE* f = host_fopen(dos, "rb");
    if (!f) return "";
    std::string text(limit, '\0');
    size_t got = std::fread(text.data(), 1, limit, f);
    std::fclose(f);
    text.resize(got);
    return text;
}

void loadLevels() {
    for (int n = 1; n <= kMaxLevels; n++) {
        char name[64];
        std::snprintf(name, sizeof name, "DATA\\LEVELS\\LEVEL%d.MAP", n);
        if (!host_exists(name)) continue;
        std::string text = readSmallFile(name, kMaxLevelFile);
        Level level;
        size_t at = 0;
        bool first = true;
        while (at < text.size()) {
            size_t end = text.find('\n', at);
            if (end == std::string::npos) end = text.size();
            std::string line = text.substr(at, end - at);
            at = end + 1;
            if (!line.empty() && line.back() == '\r') line.pop_back();
            if (first) {
                level.title = line.substr(0, kMaxTitle);
                first = false;
            } else if (line.empty()) {
                break;
            } else if (level.rows.size() < kMaxRows) {
                level.rows.push_back(line.substr(0, kMaxColumns));
            }
        }
        if (level.title.empty()) level.title = std::string("Level ") + std::to_string(n);
        g_levels.push_back(level);
    }
}

void playMusic() {
    std::FILE* f = host_fopen("DATA\\MUSIC\\THEME.WAV", "rb");
    if (!f) return;
    std::vector<char> wav;
    if (std::fseek(f, 0, SEEK_END) == 0) {
        long size = std::ftell(f);
        if (size > 0 && size <= kMaxMusic && std::fseek(f, 0, SEEK_SET) == 0) {
            wav.resize(size_t(size));
            if (std::fread(wav.data(), 1, wav.size(), f) != wav.size()) wav.clear();
        }
    }
    std::fclose(f);
    if (!wav.empty()) sound_play(wav.data(), wav.size()); // no audio: silence
}

// The title picture over the whole screen.
int backdrop() {
    int id = win_add(0, 0, kScreenW, kScreenH, rgb(2, 1, 5), WINDOW_DONT_MOVE_TOP);
    if (id == -1) return -1;
    int w = 0, h = 0;
    unsigned char* image = loadDataFile("TITLE.PCX", &w, &h);
    if (image) {
        unsigned char* buf = win_get_buf(id);
        for (int y = 0; y < std::min(h, kScreenH); y++)
            std::memcpy(buf + y * kScreenW, image + y * w, size_t(std::min(w, kScreenW)));
        myfree(image, "qvdemo", __LINE__);
    }
    win_draw(id);
    return id;
}

// A dark framed panel.
int panel(int x, int y, int w, int h) {
    int id = win_add(x, y, w, h, rgb(3, 2, 6), 0);
    if (id == -1) return -1;
    win_box(id, 0, 0, w - 1, h - 1, rgb(17, 13, 24));
    win_box(id, 1, 1, w - 2, h - 2, rgb(7, 5, 11));
    return id;
}

int tileColour(char c) {
    switch (c) {
        case '#':
            return rgb(15, 14, 13);
        case '~':
            return rgb(4, 10, 21);
        case '$':
            return rgb(31, 26, 6);
        case '+':
            return rgb(21, 12, 5);
        case '@':
            return rgb(31, 31, 31);
        case 'E':
            return rgb(8, 27, 10);
        default:
            return rgb(6, 5, 8);
    }
}

// Shows a level in a panel at x, y, w wide; returns the panel's height.
int showLevel(const Level& level, int x, int y, int w) {
    size_t columns = 1;
    for (const std::string& row : level.rows) columns = std::max(columns, row.size());
    const int inner = w - 20;
    int cell = std::max(2, std::min(10, inner / int(columns)));
    // "Level 2: The Lantern Market" is shown as a small "Level 2" over the name.
    std::string head, name = level.title;
    if (size_t colon = level.title.find(": "); colon != std::string::npos) {
        head = level.title.substr(0, colon);
        name = level.title.substr(colon + 2);
    }
    text_font(0);
    int hh = head.empty() ? 0 : text_height() + 2;
    text_font(1);
    int th = text_height();
    int mapH = int(level.rows.size()) * cell;
    int mapY = 10 + hh + th + 10;
    int h = mapY + std::max(mapH, cell) + 12;
    int id = panel(x, y, w, h);
    if (id == -1) return h;
    if (!head.empty()) {
        text_font(0);
        win_print(id, head.c_str(), w - 20, 10, 10, rgb(22, 20, 26) | TEXT_NO_FILL | TEXT_TRUNCATE);
        text_font(1);
    }
    win_print(id, name.c_str(), w - 20, 10, 10 + hh,
              rgb(31, 26, 11) | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    int mapX = (w - int(columns) * cell) / 2;
    for (size_t r = 0; r < level.rows.size(); r++)
        for (size_t c = 0; c < level.rows[r].size(); c++) {
            int colour = tileColour(level.rows[r][c]);
            int px = mapX + int(c) * cell, py = mapY + int(r) * cell;
            win_fill(id, px, py, cell, cell, colour);
            if (level.rows[r][c] == '#' && cell > 3) // a mortar line
                win_fill(id, px, py + cell - 1, cell, 1, rgb(9, 8, 8));
        }
    text_font(0);
    win_draw(id);
    return h;
}

void showLine(const char* text, int y, int colour) {
    int w = std::min(kScreenW - 40, text_width(text) + 32);
    int id = panel((kScreenW - w) / 2, y, w, text_height() + 16);
    if (id == -1) return;
    win_print(id, text, w - 16, 16, 8, colour | TEXT_SHADOW | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_draw(id);
}

void showMissing() {
    text_font(1);
    const char* head = "No levels were found.";
    std::string where = "Quorvale Demo looks for them in " + g_folder + "\\DATA\\LEVELS.";
    const char* again = "Please install Quorvale Demo again.";
    int th = text_height();
    text_font(0);
    int w = std::min(kScreenW - 40, std::max(text_width(where.c_str()), text_width(again)) + 40);
    int h = th + 2 * text_height() + 48;
    int id = panel((kScreenW - w) / 2, 200, w, h);
    if (id == -1) return;
    text_font(1);
    win_print(id, head, w - 40, 20, 14, rgb(31, 20, 12) | TEXT_SHADOW | TEXT_NO_FILL);
    text_font(0);
    win_print(id, where.c_str(), w - 40, 20, 14 + th + 10,
              rgb(28, 27, 24) | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_print(id, again, w - 40, 20, 14 + th + 12 + text_height(),
              rgb(28, 27, 24) | TEXT_NO_FILL | TEXT_TRUNCATE);
    win_draw(id);
}

const char* startError(int code) {
    switch (code) {
        case PYX_INIT_VIDEO:
            return "the 640x480 screen cannot be opened (QV_VIDEO=headless runs without a display)";
        case PYX_INIT_TEXT:
            return "its fonts cannot be read from QVDEMO.DAT";
        case PYX_INIT_RUNNING:
            return "Quorvale Demo is running already";
        default:
            return "the screen cannot be started";
    }
}

} // namespace

int pyx_main(int, char**) {
    char cwd[HOST_PATH_MAX];
    g_folder = host_getcwd(cwd, sizeof cwd) == HOST_OK ? cwd : ".";
    if (!g_folder.empty() && host_is_sep(g_folder.back())) g_folder.pop_back();
    loadLevels();
    if (g_levels.empty())
        std::fprintf(stderr, "qvdemo: no levels in %s\\DATA\\LEVELS (LEVEL1.MAP to LEVEL9.MAP)\n",
                     g_folder.c_str());

    if (db_init("QVDEMO.DAT", nullptr, nullptr) == -1) {
        std::fprintf(stderr, "qvdemo: %s\\QVDEMO.DAT cannot be read; install Quorvale Demo again\n",
                     g_folder.c_str());
        std::exit(1);
    }
    win_set_minimized_title("Quorvale Demo");
    int code = win_init(init_mode_640_480, reset_mode, 0);
    if (code != PYX_INIT_OK) {
        std::fprintf(stderr, "qvdemo: %s (code %d)\n", startError(code), code);
        db_exit();
        std::exit(1);
    }
    win_set_bk_color(rgb(2, 1, 5));
    backdrop();
    playMusic();

    text_font(0);
    if (g_levels.empty()) {
        showMissing();
    } else {
        const int perRow = 3, gap = 12, w = (kScreenW - (perRow + 1) * gap) / perRow;
        int y = 176;
        int rowH = 0;
        for (size_t i = 0; i < g_levels.size(); i++) {
            int col = int(i) % perRow;
            if (col == 0 && i > 0) y += rowH + gap, rowH = 0;
            rowH = std::max(rowH, showLevel(g_levels[i], gap + col * (w + gap), y, w));
        }
        char line[96];
        std::snprintf(line, sizeof line, "%zu %s installed.  Esc quits.", g_levels.size(),
                      g_levels.size() == 1 ? "level" : "levels");
        showLine(line, kScreenH - text_height() - 36, rgb(28, 27, 24));
    }

    for (;;) {
        int c = get_input();
        if (c == 27) break;
        if (c == -1) block_for_tocks(5);
    }
    sound_stop();
    win_exit();
    db_exit();
    if (g_levels.empty()) std::exit(1);
    return 0;
}

int main(int argc, char** argv) {
    if (argc > 1) {
        if (!std::strcmp(argv[1], "--help") || !std::strcmp(argv[1], "-h")) {
            std::fputs(kHelp, stdout);
            std::fputs(kUsage, stdout);
            return 0;
        }
        if (!std::strcmp(argv[1], "--version")) {
            std::puts("Quorvale Demo 1.0");
            return 0;
        }
        std::fprintf(stderr, "qvdemo: unexpected argument '%s'\n%s", argv[1], kUsage);
        return 2;
    }
    char looked[2 * HOST_PATH_MAX];
    if (host_start_beside_program("QVDEMO.DAT", looked, sizeof looked) != HOST_OK) {
        std::fprintf(stderr,
                     "qvdemo: QVDEMO.DAT was not found in %s; install Quorvale Demo again\n",
                     looked);
        return 1;
    }
    return PYX95_main(argc, argv);
}
