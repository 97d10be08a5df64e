// The input recorder: a scripted session recorded and played back gives the
// same input codes at the same ticks and the same screen; damaged and cut
// recordings are refused with a message; real input stops a playback as
// asked and the notify routine hears how it ended; the start entry's layout
// and lock keys; pacing; the recorder's clock; long recordings; write errors.
#include "lib/pyx/kb.h"
#include "lib/pyx/vcr.h"
#include "tests/pyx/wm_fixture.h"

#include <SDL.h>

#include <fstream>
#include <iterator>

namespace {

using namespace wmtest;

std::string read_file(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

std::string encode(const std::vector<vcr_event>& events) {
    std::string out;
    unsigned char b[24];
    for (const vcr_event& e : events)
        out.append(reinterpret_cast<char*>(b), size_t(vcr_encode_event(&e, b)));
    return out;
}

std::vector<vcr_event> decode(const std::string& bytes) {
    std::vector<vcr_event> out;
    size_t at = 0;
    vcr_event e;
    int n;
    while ((n = vcr_decode_event(reinterpret_cast<const unsigned char*>(bytes.data()) + at,
                                 bytes.size() - at, &e)) > 0) {
        out.push_back(e);
        at += size_t(n);
    }
    return out;
}

std::vector<int> g_endings;
void note_ending(int condition) {
    g_endings.push_back(condition);
}

struct Tick {
    int code, x, y;
    bool operator==(const Tick&) const = default;
    friend void PrintTo(const Tick& t, std::ostream* os) {
        *os << t.code << "@" << t.x << "," << t.y;
    }
};

class Vcr : public WmTest {
protected:
    int text_win = -1, drag_win = -1;
    int typed = 0, clicks = 0;
    uint32_t blink_at = 0;
    int blinks = -1; // -1: not started
    static Vcr* self;

    void SetUp() override {
        WmTest::SetUp();
        g_endings.clear();
        self = this;
    }
    void TearDown() override {
        if (vcr_status() != VCR_IDLE) vcr_stop();
        remove_bk_process(blink);
        kb_set_layout(KB_LAYOUT_ENGLISH_US);
        kb_lock_flags = 0;
        self = nullptr;
        WmTest::TearDown();
    }

    fs::path file(const char* name) const { return dir / name; }

    // Every 250 ms of the library's clock a mark in the text window moves
    // on: the screen shows how much time the program saw. It starts in the
    // first tick, so from inside the recording or the playback (what
    // happens before them is not recorded, and takes real time in a window).
    static void blink() {
        Vcr* t = self;
        if (!t) return;
        if (t->blinks < 0) {
            t->blinks = 0;
            t->blink_at = get_time();
        }
        if (elapsed_time(t->blink_at) < 250) return;
        t->blink_at = get_time();
        t->blinks++;
        win_fill(t->text_win, 4 + 3 * (t->blinks % 70), 4, 2, 4, 40 + t->blinks % 2);
        win_draw(t->text_win);
    }

    // Windows, the cursor and the blink, the same at every start.
    void scene() {
        text_win = win_add(20, 20, 220, 60, 30, 0);
        drag_win = win_add(300, 200, 120, 80, 50, WINDOW_DRAGGABLE);
        paint_pattern(drag_win, 3);
        win_draw(text_win);
        win_draw(drag_win);
        typed = clicks = 0;
        blinks = -1;
        add_bk_process(blink);
        mouse_show();
    }

    // The library started again from nothing, with the scene.
    void restart() {
        remove_bk_process(blink);
        win_exit();
        start();
        scene();
    }

    // Polls `ticks` times; every code is shown on the screen. With
    // `irregular`, the host clock jumps between polls as a real one does.
    std::vector<Tick> run(int ticks, bool irregular = false) {
        std::vector<Tick> out;
        for (int i = 0; i < ticks; i++) {
            int code = get_input();
            int x = -1, y = -1;
            if (code != -1) get_input_position(&x, &y);
            out.push_back({code, x, y});
            if (code >= 32 && code < 127) {
                char s[2] = {char(code), 0};
                win_print(text_win, s, 0, 4 + 6 * (typed++ % 30), 30, 15);
                win_draw(text_win);
            } else if (code == -2) {
                win_fill(text_win, 4 + 4 * (clicks++ % 50), 50, 3, 3, 60);
                win_draw(text_win);
            }
            if (irregular && i % 3 == 0) host_sleep_ms(uint32_t(i * 7 % 23));
        }
        return out;
    }

    static std::vector<int> codes(const std::vector<Tick>& ticks) {
        std::vector<int> out;
        for (const Tick& t : ticks)
            if (t.code != -1) out.push_back(t.code);
        return out;
    }
};
Vcr* Vcr::self = nullptr;

const char* kSession = "wait 3\n"
                       "type Hi there\n"
                       "move 100 120\n"
                       "click 100 120\n"
                       "wait 2\n"
                       "down A\nwait 70\nup A\n" // repeats after 500 ms, then every 80
                       "move 350 230\n"
                       "press 350 230\n" // on the draggable window: a drag
                       "move 330 240\nmove 310 260\nrelease 300 262\n"
                       "press 100 300\nwait 60\nrelease 100 300\n" // presses again every 250 ms
                       "key Shift+Tab\n"
                       "move 5 470\n"
                       "click 5 470 right\n"
                       "key Enter\n"
                       "wait 30\n";

TEST_F(Vcr, ASessionPlaysBackToTheSameCodesTicksAndScreen) {
    scene();
    std::string path = file("session.vcr").string();
    ASSERT_EQ(vcr_record(path.c_str()), 1);
    script(kSession);
    std::vector<Tick> recorded = run(260, true);
    ASSERT_EQ(vcr_stop(), 1) << vcr_error();
    std::vector<uint8_t> recorded_screen = screen();

    std::vector<int> c = codes(recorded);
    ASSERT_GE(c.size(), 12u);
    EXPECT_EQ(std::vector<int>(c.begin(), c.begin() + 8),
              (std::vector<int>{'H', 'i', ' ', 't', 'h', 'e', 'r', 'e'}));
    EXPECT_GT(std::count(c.begin(), c.end(), 'a'), 3) << "the held key repeats";
    EXPECT_EQ(std::count(c.begin(), c.end(), 9), 1); // Shift+Tab gives Tab
    EXPECT_EQ(std::count(c.begin(), c.end(), 13), 1);
    EXPECT_GE(std::count(c.begin(), c.end(), -2), 6);
    EXPECT_LT(PYX_find(drag_win)->rect.ulx, 300) << "the window was dragged";

    restart();
    script(""); // nothing real happens while it plays
    ASSERT_EQ(vcr_play(path.c_str(), VCR_STOP_KEY | VCR_STOP_BUTTON, note_ending), 1)
        << vcr_error();
    std::vector<Tick> played = run(260);
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(first_difference(screen(), recorded_screen), "");
    // The tick after the last entry ends the playback.
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
    EXPECT_EQ(vcr_status(), VCR_IDLE);
}

TEST_F(Vcr, OneKeyPressIsAStartEntryAndTwoScanCodes) {
    std::string path = file("key.vcr").string();
    int x0, y0;
    mouse_get_position(&x0, &y0);
    ASSERT_EQ(vcr_record(path.c_str()), 1);
    EXPECT_EQ(vcr_status(), VCR_RECORDING);
    EXPECT_EQ(vcr_play(path.c_str(), 0, nullptr), 0); // not while recording
    EXPECT_EQ(vcr_record(path.c_str()), 0);
    script("wait 2\nkey A\n");
    run(4);
    ASSERT_EQ(vcr_stop(), 1);
    std::string bytes = read_file(path);
    EXPECT_EQ(bytes.size(), 24u + 14 + 14);
    std::vector<vcr_event> e = decode(bytes);
    ASSERT_EQ(e.size(), 3u);
    EXPECT_EQ(e[0].type, VCR_START);
    EXPECT_EQ(e[0].time, 0u);
    EXPECT_EQ(e[0].counter, 0u);
    EXPECT_EQ(e[0].a, x0); // the hot spot
    EXPECT_EQ(e[0].b, y0);
    EXPECT_EQ(e[1].type, VCR_KEY);
    EXPECT_EQ(e[1].a, 0x1E);
    EXPECT_EQ(e[2].a, 0x9E);
    EXPECT_EQ(e[1].counter, 3u); // pumped before the third tick
    EXPECT_EQ(e[1].time, 20u);
    // Big-endian on disk.
    EXPECT_EQ(bytes.substr(24, 4), std::string("\0\0\0\2", 4));
    EXPECT_EQ(bytes.substr(36, 2), std::string("\0\x1E", 2));

    ASSERT_EQ(vcr_play(path.c_str(), 0, note_ending), 1);
    EXPECT_EQ(vcr_record(path.c_str()), 0); // not while playing
    EXPECT_EQ(codes(run(5)), (std::vector<int>{'a'}));
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
}

TEST_F(Vcr, DamagedOrCutRecordingsAreRefusedWithAMessage) {
    std::vector<vcr_event> good = {{VCR_START, 0, 0, 100, 100, 0},
                                   {VCR_KEY, 10, 1, 0x1E, 0, 0},
                                   {VCR_MOUSE, 10, 1, 3, -4, 1},
                                   {VCR_KEY, 20, 2, 0x9E, 0, 0}};
    std::string whole = encode(good);
    auto with = [&](int i, vcr_event e) {
        std::vector<vcr_event> v = good;
        v[size_t(i)] = e;
        return encode(v);
    };
    std::string seven = whole;
    seven[24 + 14 + 3] = 7; // the mouse entry's type
    struct Case {
        const char* name;
        std::string bytes;
        const char* says;
    };
    const Case cases[] = {
        {"empty", "", "is empty"},
        {"cut in the middle", whole.substr(0, whole.size() - 5),
         "cut off inside entry 3 (byte 62)"},
        {"cut in the first", whole.substr(0, 10), "cut off inside entry 0"},
        {"cut after a type", whole.substr(0, 24 + 14 + 6), "cut off inside entry 2"},
        {"unknown type", seven, "entry 2 (byte 38) has the unknown type 7"},
        {"no start", with(0, {VCR_KEY, 0, 0, 0x1E, 0, 0}), "is not a recording"},
        {"start not at 0", with(0, {VCR_START, 5, 0, 1, 1, 0}), "is not a recording"},
        {"second start", with(3, {VCR_START, 20, 2, 1, 1, 0}), "second start entry"},
        {"ticks back", with(3, {VCR_KEY, 20, 0, 0x9E, 0, 0}), "goes back in ticks"},
        {"time back", with(3, {VCR_KEY, 5, 2, 0x9E, 0, 0}), "goes back in time"},
        {"scan code", with(1, {VCR_KEY, 10, 1, 0x1FF, 0, 0}), "scan code above 255"},
        {"buttons", with(2, {VCR_MOUSE, 10, 1, 0, 0, 4}), "unknown mouse buttons"},
        {"movement", with(2, {VCR_MOUSE, 10, 1, 40000, 0, 0}), "movement beyond 16 bits"},
        {"layout", with(0, {VCR_START, 0, 0, 1, 1, 9}), "unknown layout"},
    };
    kb_set_layout(KB_LAYOUT_FRENCH);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path p = file("bad.vcr");
        write_file(p, c.bytes);
        EXPECT_EQ(vcr_play(p.c_str(), 0, note_ending), 0);
        EXPECT_NE(std::string(vcr_error()).find(c.says), std::string::npos) << vcr_error();
        EXPECT_NE(std::string(vcr_error()).find(p.string()), std::string::npos) << vcr_error();
        EXPECT_EQ(vcr_status(), VCR_IDLE);
        EXPECT_EQ(kb_get_layout(), KB_LAYOUT_FRENCH); // nothing of it was applied
        EXPECT_EQ(codes(run(3)), std::vector<int>{});
    }
    EXPECT_TRUE(g_endings.empty());
    EXPECT_EQ(vcr_play(file("none.vcr").c_str(), 0, nullptr), 0);
    EXPECT_NE(std::string(vcr_error()).find("cannot open"), std::string::npos);

    // The whole file plays in the file's layout; the button it leaves down
    // comes up when the real mouse takes over.
    mouse_show();
    write_file(file("good.vcr"), whole);
    ASSERT_EQ(vcr_play(file("good.vcr").c_str(), 0, note_ending), 1) << vcr_error();
    EXPECT_STREQ(vcr_error(), "");
    EXPECT_EQ(codes(run(4)), (std::vector<int>{'a', -2}));
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
}

TEST_F(Vcr, RealInputStopsAPlaybackOnlyAsAskedAndIsNeverDelivered) {
    // A recording of 40 quiet ticks and a B at the end.
    write_file(file("quiet.vcr"), encode({{VCR_START, 0, 0, 320, 240, 0},
                                          {VCR_KEY, 400, 40, 0x30, 0, 0},
                                          {VCR_KEY, 400, 40, 0xB0, 0, 0}}));
    struct Case {
        int stop;
        const char* real;
        bool stops;
    };
    const Case cases[] = {
        {VCR_STOP_KEY, "key X\n", true},          {VCR_STOP_KEY, "move 10 10\n", false},
        {VCR_STOP_KEY, "click 320 240\n", false}, {VCR_STOP_MOVE, "move 10 10\n", true},
        {VCR_STOP_MOVE, "key X\n", false},        {VCR_STOP_BUTTON, "click 320 240\n", true},
        {VCR_STOP_BUTTON, "move 10 10\n", false}, {0, "key X\nclick 320 240\nmove 9 9\n", false},
    };
    mouse_show();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.real);
        g_endings.clear();
        ASSERT_EQ(vcr_play(file("quiet.vcr").c_str(), c.stop, note_ending), 1);
        script((std::string("wait 5\n") + c.real).c_str());
        std::vector<int> got = codes(run(45));
        if (c.stops) {
            EXPECT_EQ(g_endings, (std::vector<int>{VCR_USER_STOPPED}));
            EXPECT_EQ(got, std::vector<int>{}); // neither the real key nor the B
        } else {
            EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
            EXPECT_EQ(got, (std::vector<int>{'b'})); // real input never arrives
        }
        int x, y;
        mouse_get_position(&x, &y);
        EXPECT_EQ(x * 1000 + y, 320240) << "the real mouse never moved the cursor";
    }
    // The program's own stop says so.
    g_endings.clear();
    ASSERT_EQ(vcr_play(file("quiet.vcr").c_str(), 0, note_ending), 1);
    run(3);
    EXPECT_EQ(vcr_stop(), 1);
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_PROGRAM_STOPPED}));
}

TEST_F(Vcr, TheStartEntrySetsLayoutLockKeysAndCursorAndTheEndRestoresThem) {
    // German, Caps Lock on: q gives Q, and 0x15 is the German Z.
    write_file(file("de.vcr"), encode({{VCR_START, 0, 0, 50, 60, KB_LAYOUT_GERMAN | 0x200},
                                       {VCR_KEY, 10, 1, 0x10, 0, 0},
                                       {VCR_KEY, 10, 1, 0x90, 0, 0},
                                       {VCR_KEY, 20, 2, 0x15, 0, 0},
                                       {VCR_KEY, 20, 2, 0x95, 0, 0}}));
    mouse_show();
    kb_lock_flags = KB_NUM_LOCK;
    ASSERT_EQ(vcr_play(file("de.vcr").c_str(), 0, note_ending), 1);
    EXPECT_EQ(kb_get_layout(), KB_LAYOUT_GERMAN);
    EXPECT_EQ(kb_lock_flags, KB_CAPS_LOCK);
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x * 1000 + y, 50060);
    EXPECT_EQ(codes(run(4)), (std::vector<int>{'Q', 'Z'}));
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
    EXPECT_EQ(kb_get_layout(), KB_LAYOUT_ENGLISH_US);
    EXPECT_EQ(kb_lock_flags, KB_NUM_LOCK);

    // A file with only its start entry ends at the first tick.
    g_endings.clear();
    write_file(file("start.vcr"), encode({{VCR_START, 0, 0, 5, 5, KB_LAYOUT_ITALIAN}}));
    ASSERT_EQ(vcr_play(file("start.vcr").c_str(), 0, note_ending), 1);
    EXPECT_EQ(kb_get_layout(), KB_LAYOUT_ITALIAN);
    get_input();
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
    EXPECT_EQ(kb_get_layout(), KB_LAYOUT_ENGLISH_US);

    // Recording keeps the layout and the lock keys as they stand.
    kb_set_layout(KB_LAYOUT_SPANISH);
    kb_lock_flags = KB_NUM_LOCK | KB_SCROLL_LOCK;
    ASSERT_EQ(vcr_record(file("es.vcr").c_str()), 1);
    ASSERT_EQ(vcr_stop(), 1);
    std::vector<vcr_event> e = decode(read_file(file("es.vcr")));
    ASSERT_EQ(e.size(), 1u);
    EXPECT_EQ(e[0].c, KB_LAYOUT_SPANISH | 0x500);
}

TEST_F(Vcr, TicksBetweenEntriesAreSpreadOverTheRecordedTime) {
    // Two mouse entries 10 ticks and 500 ms apart.
    write_file(file("pace.vcr"), encode({{VCR_START, 0, 0, 320, 240, 0},
                                         {VCR_MOUSE, 0, 1, 1, 0, 0},
                                         {VCR_MOUSE, 500, 11, 1, 0, 0}}));
    mouse_show();
    ASSERT_EQ(vcr_play(file("pace.vcr").c_str(), 0, nullptr), 1);
    std::vector<uint32_t> at;
    for (int i = 0; i < 11; i++) {
        get_input();
        at.push_back(host_time_ms());
    }
    for (int i = 1; i < 11; i++) {
        SCOPED_TRACE(i);
        EXPECT_GE(at[size_t(i)] - at[size_t(i) - 1], 40u);
        EXPECT_LE(at[size_t(i)] - at[size_t(i) - 1], 60u);
    }
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 322);
}

TEST_F(Vcr, TimeIsTheRecordersClockWhileItRunsAndGoesOnFromItAfter) {
    mouse_show();
    ASSERT_EQ(vcr_record(file("clock.vcr").c_str()), 1);
    uint32_t t0 = get_time();
    get_input();
    host_sleep_ms(777); // a slow tick: the host clock moves, the library's does not
    get_input();
    EXPECT_EQ(get_time() - t0, 2 * VCR_TICK_MS);
    block_for_tocks(35);
    EXPECT_EQ(get_time() - t0, 2 * VCR_TICK_MS + 35);
    pause_for_tocks(25); // three ticks
    EXPECT_EQ(get_time() - t0, 5 * VCR_TICK_MS + 35);
    uint32_t before = get_time();
    ASSERT_EQ(vcr_stop(), 1);
    uint32_t after = get_time();
    EXPECT_LE(after - before, 1u);
    get_input();
    EXPECT_EQ(get_time() - after, uint32_t(VIDEO_HEADLESS_TICK_MS)); // the host's pace again
}

TEST_F(Vcr, ARecordingLongerThanItsBufferPlaysBackWhole) {
    mouse_show();
    std::string s;
    for (int i = 0; i < 4600; i++)
        s +=
            "move " + std::to_string(100 + i % 400) + " " + std::to_string(50 + i * 7 % 300) + "\n";
    s += "type ok\n";
    std::string path = file("long.vcr").string();
    ASSERT_EQ(vcr_record(path.c_str()), 1);
    script(s.c_str());
    std::vector<std::array<int, 2>> recorded;
    std::vector<int> recorded_codes;
    for (int i = 0; i < 4610; i++) {
        int c = get_input();
        if (c != -1) recorded_codes.push_back(c);
        int x, y;
        mouse_get_position(&x, &y);
        recorded.push_back({x, y});
    }
    ASSERT_EQ(vcr_stop(), 1);
    EXPECT_GT(decode(read_file(path)).size(), size_t(VCR_BUFFER_ENTRIES));
    EXPECT_EQ(recorded_codes, (std::vector<int>{'o', 'k'}));

    script("");
    ASSERT_EQ(vcr_play(path.c_str(), 0, note_ending), 1);
    std::vector<std::array<int, 2>> played;
    std::vector<int> played_codes;
    for (int i = 0; i < 4610; i++) {
        int c = get_input();
        if (c != -1) played_codes.push_back(c);
        int x, y;
        mouse_get_position(&x, &y);
        played.push_back({x, y});
    }
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(played_codes, recorded_codes);
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));

    // A tick whose entries run past the end of a block plays them all.
    std::vector<vcr_event> e = {{VCR_START, 0, 0, 320, 240, 0}};
    while (e.size() < size_t(VCR_BUFFER_ENTRIES) - 1)
        e.push_back({VCR_KEY, 10, 1, e.size() % 2 ? 0x2A : 0xAA, 0, 0});
    e.push_back({VCR_KEY, 20, 2, 0x2A, 0, 0}); // the last of the first block
    e.push_back({VCR_MOUSE, 20, 2, 5, 0, 0});  // the first of the next
    write_file(file("straddle.vcr"), encode(e));
    ASSERT_EQ(vcr_play(file("straddle.vcr").c_str(), 0, nullptr), 1);
    get_input();
    get_input();
    int x, y;
    mouse_get_position(&x, &y);
    EXPECT_EQ(x, 325);
}

TEST_F(Vcr, ARecordingThatCannotBeWrittenSaysSo) {
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    ASSERT_EQ(vcr_record("/dev/full"), 1);
    script("key A\n");
    run(2);
    EXPECT_EQ(vcr_stop(), 0);
    EXPECT_NE(std::string(vcr_error()).find("/dev/full"), std::string::npos) << vcr_error();
    EXPECT_NE(std::string(vcr_error()).find("could not be written"), std::string::npos)
        << vcr_error();
    EXPECT_EQ(vcr_status(), VCR_IDLE);
    EXPECT_EQ(vcr_record(nullptr), 0);
    EXPECT_EQ(vcr_record((dir / "no" / "such" / "x.vcr").c_str()), 0);
    EXPECT_NE(std::string(vcr_error()).find("cannot create"), std::string::npos);
}

// A session recorded in an SDL window (SDL's dummy driver, the picture
// scaled by a fraction, events arriving as SDL delivers them and polls at an
// uneven real pace) plays back headless to the same codes and screen:
// mouse movement is kept in screen pixels, and the recorder's clock makes
// key repeat, button repeat and the blink happen at the same ticks.
class VcrSdl : public Vcr {
public: // the user's hand below acts through a plain pointer
    bool start_in_setup() const override { return false; }
    SDL_Window* window = nullptr;
    SDL_Rect dst{};

    void open_sdl() {
        setenv("SDL_VIDEODRIVER", "dummy", 1);
        unsetenv("QV_WINDOWED");
        reset_mode();
        ASSERT_EQ(video_select("sdl"), 0);
        start();
        for (Uint32 id = 1; id < 16 && !window; id++) window = SDL_GetWindowFromID(id);
        ASSERT_NE(window, nullptr);
        int ww = 0, wh = 0;
        SDL_GetWindowSize(window, &ww, &wh);
        double k = std::min(double(ww) / W, double(wh) / H);
        dst = {(ww - int(W * k)) / 2, (wh - int(H * k)) / 2, int(W * k), int(H * k)};
    }

    // Window coordinates of screen pixel (x, y).
    int wx(int x) const { return dst.x + int((x + 0.5) * dst.w / W); }
    int wy(int y) const { return dst.y + int((y + 0.5) * dst.h / H); }

    void motion(int x, int y) {
        SDL_Event e{};
        e.type = SDL_MOUSEMOTION;
        e.motion.windowID = SDL_GetWindowID(window);
        e.motion.x = wx(x);
        e.motion.y = wy(y);
        SDL_PushEvent(&e);
    }
    void button(int x, int y, bool down, Uint8 which = SDL_BUTTON_LEFT) {
        SDL_Event e{};
        e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
        e.button.windowID = SDL_GetWindowID(window);
        e.button.button = which;
        e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.button.x = wx(x);
        e.button.y = wy(y);
        SDL_PushEvent(&e);
    }
    void key(SDL_Scancode sc, bool down) {
        SDL_Event e{};
        e.type = down ? SDL_KEYDOWN : SDL_KEYUP;
        e.key.windowID = SDL_GetWindowID(window);
        e.key.state = down ? SDL_PRESSED : SDL_RELEASED;
        e.key.keysym.scancode = sc;
        SDL_PushEvent(&e);
    }

    static std::vector<uint8_t> sdl_screen() {
        video_surface s;
        std::vector<uint8_t> out;
        if (video_lock(&s) != 0) return out;
        for (int y = 0; y < s.height; y++)
            out.insert(out.end(), s.pixels + size_t(y) * size_t(s.pitch),
                       s.pixels + size_t(y) * size_t(s.pitch) + size_t(s.width));
        video_unlock();
        return out;
    }
};

TEST_F(VcrSdl, ASessionRecordedInAWindowPlaysBackHeadless) {
    open_sdl();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_NE(dst.w % W, 0) << "the picture should be scaled by a fraction";
    scene();
    std::string path = file("window.vcr").string();
    ASSERT_EQ(vcr_record(path.c_str()), 1);
    // The user acts from a background process, so that a drag (a loop of
    // its own inside one poll) sees the hand move and let go. What it does
    // in tick n reaches the program in tick n + 1.
    static VcrSdl* t;
    static int n;
    t = this;
    n = 0;
    add_bk_process([] {
        n++;
        if (n >= 3 && n <= 8) t->motion(320 + 5 * (n - 2), 240 + 3 * (n - 2));
        if (n == 9) t->button(350, 258, true); // on the draggable window
        if (n >= 10 && n <= 17) t->motion(350 - 7 * (n - 9), 258 + 2 * (n - 9));
        if (n == 18) t->button(294, 274, false);
        if (n == 21) t->motion(100, 400);
        if (n == 22) t->button(100, 400, true, SDL_BUTTON_RIGHT); // presses again every 250 ms
        if (n == 87) t->button(100, 400, false, SDL_BUTTON_RIGHT);
        if (n == 90 || n == 91) {
            SDL_Scancode sc = n == 90 ? SDL_SCANCODE_H : SDL_SCANCODE_I;
            t->key(sc, true), t->key(sc, false);
        }
        if (n == 93) t->key(SDL_SCANCODE_KP_8, true); // repeats after 500 ms, then every 80
        if (n == 173) t->key(SDL_SCANCODE_KP_8, false);
        SDL_Delay(Uint32(n * 7 % 13)); // an uneven real pace
    });
    std::vector<Tick> recorded;
    while (n < 200) recorded.push_back(run(1)[0]);
    ASSERT_EQ(vcr_stop(), 1) << vcr_error();
    std::vector<uint8_t> recorded_screen = sdl_screen();
    int recorded_blinks = blinks;

    std::vector<int> c = codes(recorded);
    EXPECT_GE(std::count(c.begin(), c.end(), -2), 5) << "the right button pressed again";
    EXPECT_GE(std::count(c.begin(), c.end(), 0x148), 3) << "keypad 8 repeated";
    EXPECT_EQ(std::count(c.begin(), c.end(), 'h'), 1);
    win_window* w = PYX_find(drag_win);
    ASSERT_NE(w, nullptr);
    EXPECT_LT(w->rect.ulx, 300) << "the window was dragged";

    // Headless from here; its clock goes on from the window's, as one host
    // clock would (a clock that started at 0 would wrap the library's).
    uint32_t now = host_time_ms();
    remove_bk_process(blink);
    win_exit();
    reset_mode();
    ASSERT_EQ(video_select("headless"), 0);
    video_headless_set_time(now);
    script("");
    start();
    scene();
    ASSERT_EQ(vcr_play(path.c_str(), VCR_STOP_KEY, note_ending), 1) << vcr_error();
    std::vector<Tick> played = run(int(recorded.size()));
    EXPECT_EQ(blinks, recorded_blinks);
    EXPECT_EQ(played, recorded);
    EXPECT_EQ(first_difference(screen(), recorded_screen), "");
    EXPECT_EQ(g_endings, (std::vector<int>{VCR_ENDED}));
}

// qvwin run as a user runs it: QV_RECORD records a headless session, and
// QV_PLAYBACK plays it to the same screen (the Alt+C dumps of both runs);
// a cut recording is refused on standard error and the user takes over.
class VcrProgram : public ::testing::Test {
protected:
    fs::path dir;
    std::string qvwin = std::string(std::getenv("QV_BUILD_DIR")) + "/tools/qvwin/qvwin";

    void SetUp() override {
        dir = fs::temp_directory_path() / ("qv_vcr_program_" + std::to_string(getpid()));
        fs::remove_all(dir);
        fs::create_directories(dir / "data");
        fs::create_directories(dir / "root");
        ASSERT_EQ(run("", "texture '" + (dir / "data").string() + "'", ""), 0);
        write_file(dir / "data" / "font0.fon", texttest::encode(box_font()));
    }
    void TearDown() override { fs::remove_all(dir); }

    int run(const std::string& env, const std::string& args, const std::string& script,
            std::string* err = nullptr) {
        write_file(dir / "script.txt", script);
        std::string cmd = "QV_VIDEO=headless QV_ROOT='" + (dir / "root").string() +
                          "' QV_SCRIPT='" + (dir / "script.txt").string() + "' " + env + " '" +
                          qvwin + "' " + args + " 2>'" + (dir / "err.txt").string() + "'";
        int rc = std::system(cmd.c_str());
        if (err) *err = read_file(dir / "err.txt");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
};

TEST_F(VcrProgram, ARecordedRunPlaysBackToTheSameScreen) {
    std::string data = "'" + (dir / "data").string() + "'";
    std::string rec = "QV_RECORD='" + (dir / "run.vcr").string() + "'";
    ASSERT_EQ(run(rec, data,
                  "wait 3\nmove 330 300\nclick 330 300\nmove 100 100\nclick 120 90 right\n"
                  "type abc\ndown Down\nwait 60\nup Down\nkey Alt+C\nwait 2\nkey Esc\n"),
              0);
    ASSERT_TRUE(fs::exists(dir / "data" / "scr00000.bmp"));
    std::vector<vcr_event> e = decode(read_file(dir / "run.vcr"));
    ASSERT_GT(e.size(), 10u);
    EXPECT_EQ(e[0].type, VCR_START);

    std::string err;
    std::string play = "QV_PLAYBACK='" + (dir / "run.vcr").string() + "'";
    ASSERT_EQ(run(play, data, "", &err), 0) << err; // the recorded Esc ends it
    EXPECT_EQ(err, "");
    ASSERT_TRUE(fs::exists(dir / "data" / "scr00001.bmp"));
    EXPECT_TRUE(read_file(dir / "data" / "scr00000.bmp") ==
                read_file(dir / "data" / "scr00001.bmp"));

    std::string whole = read_file(dir / "run.vcr");
    write_file(dir / "cut.vcr", whole.substr(0, whole.size() - 3));
    std::string cut = "QV_PLAYBACK='" + (dir / "cut.vcr").string() + "'";
    EXPECT_EQ(run(cut, data, "wait 2\nkey Esc\n", &err), 0);
    EXPECT_NE(err.find("qvwin: the recording " + (dir / "cut.vcr").string() + " is cut off"),
              std::string::npos)
        << err;
}

} // namespace
