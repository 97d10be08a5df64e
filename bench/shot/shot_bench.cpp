// The headless backend's screenshot (video_headless_shot): a 640 x 480
// PNG written to a file, as the end-to-end tests take one after most steps.
// Screens made here: a menu (a dithered dusk sky over flat hills, made as
// qvimg makes a background, with a few flat panels over it) in the 8-bit
// mode, and a dialog (flat panels, a frame and text-like strokes) in the
// 32-bit mode. Reports CPU time per picture and the file's size.
#include "lib/host/video.h"
#include "tests/support/pictures.h"
#include "tools/qvimg/imgkit.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <unistd.h>
#include <vector>

namespace {

constexpr int W = 640, H = 480;
std::string folder;

bool drawMenu() {
    // The dusk picture with a column of flat panels over it, as a menu has.
    std::vector<uint8_t> rgba = qvtest::duskRgba(W, H);
    for (int y = 20; y < 320; y++)
        for (int x = 420; x < 600; x++)
            if (y % 60 >= 20 && y % 60 < 50) {
                uint8_t* p = &rgba[(size_t(y) * W + x) * 4];
                p[0] = 180, p[1] = 180, p[2] = 170;
            }
    qvimg_target t;
    qvtest::rampPalette(t);
    std::vector<uint8_t> px = qvimg_quantize(rgba.data(), W, H, t, true, nullptr);
    if (video_set_mode(W, H, 8) != VIDEO_OK) return false;
    video_set_palette(0, 256, t.rgb);
    video_surface s{};
    if (video_lock(&s) != VIDEO_OK) return false;
    for (int y = 0; y < H; y++)
        std::memcpy(static_cast<uint8_t*>(s.pixels) + size_t(y) * s.pitch, &px[size_t(y) * W], W);
    video_unlock();
    return true;
}

bool drawDialog() {
    if (video_set_mode(W, H, 32) != VIDEO_OK) return false;
    video_surface s{};
    if (video_lock(&s) != VIDEO_OK) return false;
    for (int y = 0; y < H; y++) {
        auto* row =
            reinterpret_cast<uint32_t*>(static_cast<uint8_t*>(s.pixels) + size_t(y) * s.pitch);
        for (int x = 0; x < W; x++) {
            uint32_t c = 0xC0C0C0;
            if (y < 24)
                c = 0x000080 + uint32_t(x * 127 / W); // title bar
            else if (x < 2 || y < 26 || x >= W - 2 || y >= H - 2)
                c = 0x404040;
            else if (y > 60 && y < 300 && x > 20 && x < 620 && (x * 7 + y * 3) % 11 < 3 &&
                     y % 16 < 11)
                c = 0x000000; // strokes as a text's
            row[x] = c;
        }
    }
    video_unlock();
    return true;
}

void BM_Shot(benchmark::State& st, bool (*draw)()) {
    if (!draw()) {
        st.SkipWithError("cannot draw the screen");
        return;
    }
    std::string path = folder + "/shot.png";
    for (auto _ : st)
        if (video_headless_shot(path.c_str()) != VIDEO_OK) st.SkipWithError("the shot failed");
    std::error_code ec;
    st.counters["bytes"] = double(std::filesystem::file_size(path, ec));
}

} // namespace

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    setenv("QV_VIDEO", "headless", 1);
    char templ[] = "/tmp/qvshotbenchXXXXXX";
    if (!mkdtemp(templ)) {
        std::fprintf(stderr, "shot_bench: cannot make a scratch folder\n");
        return 1;
    }
    folder = templ;
    benchmark::RegisterBenchmark("shot/menu8", BM_Shot, drawMenu)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("shot/dialog32", BM_Shot, drawDialog)
        ->Unit(benchmark::kMillisecond);
    benchmark::RunSpecifiedBenchmarks();
    video_reset_mode();
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
    benchmark::Shutdown();
    return 0;
}
