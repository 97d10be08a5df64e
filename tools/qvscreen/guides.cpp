// guides: the panels' rectangles over the install background (see guides.h).
//
// Decisions:
//   - The rectangles are those of docs/authoring.md ("Where the panels
//     sit"): the install panel (its height from the CD's fonts, as the
//     panel lays itself out), the licence and readme panels, the finish
//     box and the progress bar of the CD's own pictures. They are drawn as
//     two-pixel outlines in the background's nearest colours to yellow
//     (panels) and cyan (the bar), so the picture keeps its palette.
//   - The fonts' heights come from the AAF files as the installer loads
//     them; a bitmap font (numbers 0 to 9) is taken as 13 pixels high.
#include "tools/qvscreen/guides.h"

#include "install/fontmgr.h"
#include "install/memdbg.h"
#include "install/pcx.h"
#include "install/settings.h"
#include "lib/config/config.h"
#include "lib/db/db.h"
#include "lib/host/host.h"
#include "tools/qvimg/imgkit.h"

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr int kW = 640, kH = 480;

int nearest(const unsigned char* pal, int r, int g, int b) {
    int best = 0;
    long bestD = -1;
    for (int i = 0; i < 256; i++) {
        long d = long(pal[3 * i] - r) * (pal[3 * i] - r) +
                 long(pal[3 * i + 1] - g) * (pal[3 * i + 1] - g) +
                 long(pal[3 * i + 2] - b) * (pal[3 * i + 2] - b);
        if (bestD < 0 || d < bestD) best = i, bestD = d;
    }
    return best;
}

void frame(std::vector<unsigned char>& px, int x, int y, int w, int h, int colour) {
    for (int t = 0; t < 2; t++)
        for (int i = 0; i < w; i++)
            for (int yy : {y + t, y + h - 1 - t})
                if (x + i >= 0 && x + i < kW && yy >= 0 && yy < kH)
                    px[size_t(yy * kW + x + i)] = (unsigned char)colour;
    for (int t = 0; t < 2; t++)
        for (int j = 0; j < h; j++)
            for (int xx : {x + t, x + w - 1 - t})
                if (xx >= 0 && xx < kW && y + j >= 0 && y + j < kH)
                    px[size_t((y + j) * kW + xx)] = (unsigned char)colour;
}

std::string script(const char* section, const char* key) {
    char* v = nullptr;
    return cfgGetString(&settings, section, key, &v) && v ? v : "";
}

int fontHeight(int number) {
    if (number < FM_FIRST_NUMBER || number > FM_LAST_NUMBER) return 13;
    const AafFont* f = FMFontInfo(number - FM_FIRST_NUMBER);
    return f && f->data ? f->height + f->leading : 13;
}

} // namespace

int guidesRun(const char* out) {
    auto fail = [](const std::string& why) {
        std::fprintf(stderr, "qvscreen: %s\n", why.c_str());
        return 1;
    };
    if (host_init() != HOST_OK) return fail(host_init_problem());
    if (db_init("install.dat", nullptr, nullptr) < 0) return fail("install.dat cannot be read");
    initSettings();
    std::string bg = script("Install", "Background");
    if (bg.empty()) return fail("[Install] Background is not set: no picture to draw on");
    unsigned char pal[768] = {};
    int w = 0, h = 0;
    unsigned char* image = loadPCX(bg.c_str(), &w, &h, pal);
    if (!image) return fail(bg + ": " + pcxError());
    std::vector<unsigned char> px(size_t(kW) * kH, 0);
    for (int y = 0; y < kH && y < h; y++)
        for (int x = 0; x < kW && x < w; x++) px[size_t(y * kW + x)] = image[size_t(y) * w + x];
    myfree(image, "guides", __LINE__);
    for (int i = 0; i < 16; i++) FMLoadFont(i);
    int font = 0, title = 0;
    cfgGetValue(&settings, "Startup", "Font", &font);
    cfgGetValue(&settings, "Install", "TitleFont", &title);
    int th = fontHeight(font), tt = fontHeight(title);
    int types = 0;
    if (char** list = cfgGetCommaList(&settings, "Install", "InstallTypes", &types))
        cfgFreeCommaList(list, types);
    int panelH = types > 1 ? tt + 11 * th + 169 : tt + 7 * th + 130;
    int yellow = nearest(pal, 255, 230, 0), cyan = nearest(pal, 0, 230, 255);
    frame(px, 90, (kH - panelH) / 2, 460, panelH, yellow); // the install panel
    frame(px, 40, 52, 560, 376, yellow);                   // licence and readme
    frame(px, 140, 140, 360, 200, yellow);                 // the finish box
    int bw = 400, bh = 20;                                 // the progress bar
    unsigned char unused[768];
    if (unsigned char* bar =
            loadPCX(script("Installing", "ProgressEmpty").c_str(), &bw, &bh, unused))
        myfree(bar, "guides", __LINE__);
    frame(px, (kW - 1 - bw) / 2, kH - 1 - bh - 50, bw, bh, cyan);
    FMExit();
    settingsClose();
    db_exit();
    std::vector<uint8_t> png;
    std::string err;
    if (qvimg_write_png(px.data(), kW, kH, pal, false, png, &err) != 0) return fail(err);
    FILE* f = std::fopen(out, "wb");
    bool ok = f && std::fwrite(png.data(), 1, png.size(), f) == png.size();
    if (f && std::fclose(f) != 0) ok = false;
    return ok ? 0 : fail(std::string(out) + ": cannot be written");
}
