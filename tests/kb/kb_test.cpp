// The keyboard interpreter: scan codes in, input codes out, for the five
// layouts.
#include "lib/host/video.h"
#include "lib/pyx/kb.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Feeds raw scan codes to the keyboard interpreter and checks the input codes that come back out
// of its record buffer. The key table, lock flags and buffer are global, so the fixture reinstalls
// the handler and resets the locks and keypad before each test. Tests build strokes from press,
// release and tap, then read either one record per kb_getch call or the whole buffer through
// codes. A -1 from kb_getch can mean a modifier record, a waiting dead key or an empty buffer, so
// codes asks kb_buffer_peek when to stop.
class Kb : public ::testing::Test {
protected:
    void SetUp() override {
        video_select("headless");
        // PYX_kb_set returns -1 when the handler is already installed, so any earlier installation
        // has to be undone before the assertion below.
        PYX_kb_restore();
        // SpanishCapsLockShiftsLettersOnly taps Caps Lock just once, so the flags are zeroed to
        // start each test with the locks off.
        kb_lock_flags = 0;
        ASSERT_EQ(PYX_kb_set(), 0);
        // NumpadDisabled switches the keypad off and does not switch it back on.
        kb_enable_numpad();
    }
    void TearDown() override { PYX_kb_restore(); }

    // A key press and release (extended keys carry 0x80).
    static void tap(int key) {
        press(key);
        release(key);
    }
    static void press(int key) {
        // Bit 0x80 in key marks an extended key here, not a release: 0xC7 is sent as 0xE0, 0x47
        // when pressed and as 0xE0, 0xC7 when released.
        if (key & 0x80) kb_simulate_key(0xE0);
        kb_simulate_key(key & 0x7F);
    }
    static void release(int key) {
        if (key & 0x80) kb_simulate_key(0xE0);
        kb_simulate_key((key & 0x7F) | 0x80);
    }
    // Drains the buffer, keeping the codes that are not -1.
    static std::vector<int> codes() {
        std::vector<int> out;
        // The bound exceeds the 63 records the buffer holds, so a full buffer is drained, yet the
        // loop still ends if peek keeps succeeding.
        for (int i = 0; i < 200; i++) {
            kb_record* r;
            if (kb_buffer_peek(0, &r) != 0) break;
            int c = kb_getch();
            if (c != -1) out.push_back(c);
        }
        return out;
    }
};

TEST_F(Kb, ShiftARecordsComeOutOnePerCall) {
    press(0x2A);
    press(0x1E);
    release(0x1E);
    release(0x2A);
    EXPECT_EQ(kb_getch(), -1); // the Shift record
    EXPECT_EQ(kb_getch(), 'A');
    EXPECT_EQ(kb_getch(), -1);
    EXPECT_EQ(kb_getch(), -1);
}

TEST_F(Kb, HeldKeyQueuesRepeatsAndTurnsHeld) {
    press(0x1E);
    EXPECT_EQ(keys[0x1E], 1);
    press(0x1E);
    // The entry is 1 after the first press and 2 once the key repeats, while keynumpress counts
    // keys that are down, not presses, and stays at 1.
    EXPECT_EQ(keys[0x1E], 2);
    press(0x1E);
    EXPECT_EQ(keynumpress, 1);
    release(0x1E);
    EXPECT_EQ(keynumpress, 0);
    EXPECT_EQ(codes(), (std::vector<int>{'a', 'a', 'a'}));
}

TEST_F(Kb, NumLockKeypad) {
    tap(0x45);
    tap(0x47);
    press(0x2A);
    // Shift reverses Num Lock on the keypad, so this tap gives 0x147 where the one before gave
    // '7'.
    tap(0x47);
    release(0x2A);
    tap(0xC7); // grey Home: the same code whatever Num Lock says
    EXPECT_EQ(codes(), (std::vector<int>{'7', 0x147, 0x147}));
    tap(0x45); // Num Lock off
    tap(0x47);
    EXPECT_EQ(codes(), (std::vector<int>{0x147}));
}

TEST_F(Kb, ModifierColumns) {
    press(0x1D);
    tap(0x1E);
    release(0x1D);
    press(0x38);
    tap(0x1E);
    tap(0x3B);
    release(0x38);
    press(0x9D);
    tap(0x1C);
    release(0x9D);
    press(0x2A);
    tap(0x3B);
    release(0x2A);
    tap(0x57);
    // In order: Ctrl+A gives 1, Alt+A gives 0x100 plus scan code 0x1E, Alt+F1 gives 0x168, right
    // Ctrl+Enter gives 0x0A, Shift+F1 gives 0x154 and plain F11 gives 0x185.
    EXPECT_EQ(codes(), (std::vector<int>{1, 0x11E, 0x168, 0x0A, 0x154, 0x185}));
}

TEST_F(Kb, KeypadDeleteWithAltOnlyOnTheRight) {
    press(0x38);
    tap(0x53);
    release(0x38);
    press(0xB8);
    tap(0x53);
    release(0xB8);
    EXPECT_EQ(codes(), (std::vector<int>{0x1A3}));
}

TEST_F(Kb, GermanCapsLockIsAShiftLockThatShiftEnds) {
    kb_set_layout(KB_LAYOUT_GERMAN);
    tap(0x3A);
    tap(0x10);
    // Shift still capitalises this Q, but by the time it is released the lock is off, so the last
    // tap gives 'q'.
    press(0x2A);
    tap(0x10);
    release(0x2A);
    tap(0x10);
    EXPECT_EQ(codes(), (std::vector<int>{'Q', 'Q', 'q'}));
    EXPECT_FALSE(kb_lock_flags & KB_CAPS_LOCK);
}

TEST_F(Kb, UsCapsLockTogglesAndOnlyShiftsLetters) {
    tap(0x3A);
    tap(0x1E);
    tap(0x02);
    press(0x2A);
    // On US letters Shift and Caps Lock cancel out, giving 'a'; the digit before it stayed '1'
    // under the lock.
    tap(0x1E);
    release(0x2A);
    tap(0x3A);
    tap(0x1E);
    EXPECT_EQ(codes(), (std::vector<int>{'A', '1', 'a', 'a'}));
}

TEST_F(Kb, SpanishCapsLockShiftsLettersOnly) {
    kb_set_layout(KB_LAYOUT_SPANISH);
    tap(0x3A);
    tap(0x27); // n-tilde
    tap(0x1E);
    tap(0x02);
    EXPECT_EQ(codes(), (std::vector<int>{0xD1, 'A', '1'}));
}

TEST_F(Kb, FrenchDeadKey) {
    kb_set_layout(KB_LAYOUT_FRENCH);
    tap(0x1A);
    EXPECT_EQ(kb_getch(), -1); // waits for the next key
    kb_record* r;
    // The -1 above did not consume the dead key: its record stays queued until a following key
    // decides the result.
    EXPECT_EQ(kb_buffer_peek(0, &r), 0);
    tap(0x12);
    EXPECT_EQ(kb_getch(), 0xEA);
    // Shift after the dead key gives the capital.
    tap(0x1A);
    // This puts a Shift record between the dead key and the vowel, and composing has to carry on
    // past it.
    press(0x2A);
    tap(0x12);
    release(0x2A);
    EXPECT_EQ(codes(), (std::vector<int>{0xCA}));
    // Shift held on the dead key: diaeresis; the vowel's own Shift is ignored.
    press(0x2A);
    tap(0x1A);
    tap(0x12);
    release(0x2A);
    EXPECT_EQ(codes(), (std::vector<int>{0xEB}));
    // A consonant: the accent alone, then the letter.
    tap(0x1A);
    tap(0x11);
    // One kb_getch call can return only one code, so the accent comes first and the letter is left
    // for the next call.
    EXPECT_EQ(kb_getch(), 0x88);
    EXPECT_EQ(kb_getch(), 'z');
}

TEST_F(Kb, OtherDeadKeys) {
    struct tcase {
        int layout, dead, shift_dead, vowel, expect;
    };
    const tcase cases[] = {
        {KB_LAYOUT_GERMAN, 0x0D, 0, 0x1E, 0xE1},  {KB_LAYOUT_GERMAN, 0x0D, 1, 0x16, 0xF9},
        {KB_LAYOUT_GERMAN, 0x29, 0, 0x18, 0xF4},  {KB_LAYOUT_SPANISH, 0x1A, 0, 0x12, 0xE8},
        {KB_LAYOUT_SPANISH, 0x1A, 1, 0x17, 0xEE}, {KB_LAYOUT_SPANISH, 0x28, 0, 0x1E, 0xE1},
        {KB_LAYOUT_SPANISH, 0x28, 1, 0x16, 0xFC},
    };
    for (const auto& c : cases) {
        kb_set_layout(c.layout);
        if (c.shift_dead) press(0x2A);
        tap(c.dead);
        // Shift is released before the vowel, so it selects the accent only: German 0x0D gives
        // 0xE1 on a, while Shift+0x0D gives 0xF9 on u.
        if (c.shift_dead) release(0x2A);
        tap(c.vowel);
        EXPECT_EQ(codes(), (std::vector<int>{c.expect})) << c.layout << " " << c.dead;
    }
    // German Shift+0x29 does not compose.
    kb_set_layout(KB_LAYOUT_GERMAN);
    press(0x2A);
    tap(0x29);
    release(0x2A);
    tap(0x12);
    EXPECT_EQ(codes(), (std::vector<int>{0xBA, 'e'}));
    // Spanish right Alt on the dead key: its own right-Alt code before a consonant.
    kb_set_layout(KB_LAYOUT_SPANISH);
    press(0xB8);
    tap(0x1A);
    release(0xB8);
    tap(0x2D);
    EXPECT_EQ(codes(), (std::vector<int>{'[', 'x'}));
}

// The national keys give the Windows-1252 codes of their characters.
TEST_F(Kb, NationalKeysGiveWindows1252) {
    enum { P = 0, S = 1, R = 2 };
    struct tcase {
        int layout, scan, mod, expect;
    };
    const tcase cases[] = {
        {KB_LAYOUT_FRENCH, 0x03, P, 0xE9},  {KB_LAYOUT_FRENCH, 0x08, P, 0xE8},
        {KB_LAYOUT_FRENCH, 0x0A, P, 0xE7},  {KB_LAYOUT_FRENCH, 0x0B, P, 0xE0},
        {KB_LAYOUT_FRENCH, 0x28, P, 0xF9},  {KB_LAYOUT_FRENCH, 0x1B, S, 0xA3},
        {KB_LAYOUT_FRENCH, 0x1B, R, 0xA4},  {KB_LAYOUT_FRENCH, 0x0C, S, 0xB0},
        {KB_LAYOUT_FRENCH, 0x10, P, 'a'},   {KB_LAYOUT_FRENCH, 0x1E, P, 'q'},
        {KB_LAYOUT_GERMAN, 0x1A, P, 0xFC},  {KB_LAYOUT_GERMAN, 0x1A, S, 0xDC},
        {KB_LAYOUT_GERMAN, 0x27, P, 0xF6},  {KB_LAYOUT_GERMAN, 0x28, S, 0xC4},
        {KB_LAYOUT_GERMAN, 0x0C, P, 0xDF},  {KB_LAYOUT_GERMAN, 0x04, S, 0xA7},
        {KB_LAYOUT_GERMAN, 0x35, P, 0x96},  {KB_LAYOUT_GERMAN, 0x35, S, 0x97},
        {KB_LAYOUT_GERMAN, 0x10, R, '@'},   {KB_LAYOUT_GERMAN, 0x32, R, 0xB5},
        {KB_LAYOUT_GERMAN, 0x2C, P, 'y'},   {KB_LAYOUT_ITALIAN, 0x1A, P, 0xE8},
        {KB_LAYOUT_ITALIAN, 0x1A, S, 0xE9}, {KB_LAYOUT_ITALIAN, 0x27, P, 0xF2},
        {KB_LAYOUT_ITALIAN, 0x27, S, 0xE7}, {KB_LAYOUT_ITALIAN, 0x28, P, 0xE0},
        {KB_LAYOUT_ITALIAN, 0x2B, P, 0xF9}, {KB_LAYOUT_ITALIAN, 0x0D, P, 0xEC},
        {KB_LAYOUT_ITALIAN, 0x04, S, 0xA3}, {KB_LAYOUT_SPANISH, 0x27, P, 0xF1},
        {KB_LAYOUT_SPANISH, 0x27, S, 0xD1}, {KB_LAYOUT_SPANISH, 0x2B, P, 0xE7},
        {KB_LAYOUT_SPANISH, 0x2B, S, 0xC7}, {KB_LAYOUT_SPANISH, 0x0D, P, 0xA1},
        {KB_LAYOUT_SPANISH, 0x0D, S, 0xBF}, {KB_LAYOUT_SPANISH, 0x04, S, 0x95},
        {KB_LAYOUT_SPANISH, 0x29, S, 0xAA},
    };
    for (const auto& c : cases) {
        kb_set_layout(c.layout);
        // P presses no modifier, S holds left Shift and R holds right Alt, whose 0x80 bit makes
        // press send the 0xE0 prefix.
        int mod = c.mod == S ? 0x2A : c.mod == R ? 0xB8 : 0;
        if (mod) press(mod);
        tap(c.scan);
        if (mod) release(mod);
        EXPECT_EQ(codes(), (std::vector<int>{c.expect}))
            << "layout " << c.layout << " scan " << std::hex << c.scan << " mod " << c.mod;
    }
}

// Alt codes follow the letter, not the key position: French 'a' sits on scan code 0x10 but gives
// 0x11E, the code of the US A key at 0x1E. Ctrl follows the letter too and gives 1.
TEST_F(Kb, LettersKeepTheirUsAltCodesInEveryLayout) {
    kb_set_layout(KB_LAYOUT_FRENCH);
    press(0x38);
    tap(0x10); // French a
    tap(0x32); // French ',' key: was m in US, has no Alt code now
    release(0x38);
    press(0x1D);
    tap(0x10);
    release(0x1D);
    EXPECT_EQ(codes(), (std::vector<int>{0x11E, 1}));
}

TEST_F(Kb, NumpadDisabled) {
    kb_disable_numpad();
    tap(0x9C);
    tap(0xB5);
    tap(0x47);
    // Grey Up still works, whereas keypad Enter and keypad slash give nothing although they carry
    // the same 0xE0 prefix; the prefix alone does not exempt a key.
    tap(0xC8);
    EXPECT_EQ(codes(), (std::vector<int>{0x148}));
    EXPECT_EQ(kb_numpad_is_disabled(), 1);
}

TEST_F(Kb, CtrlBreakClearsEverything) {
    tap(0x1E);
    press(0x1D);
    // Extended 0x46 with Ctrl down is Ctrl+Break. It drops the queued 'a' and marks Ctrl as up
    // even though no release was sent.
    press(0xC6);
    EXPECT_EQ(keynumpress, 0);
    EXPECT_EQ(keys[0x1D], 0);
    EXPECT_EQ(kb_getch(), -1);
}

TEST_F(Kb, BufferHoldsSixtyThree) {
    for (int i = 0; i < 70; i++) tap(0x1E);
    // Each tap also sends a release, yet 63 letters fit, so these releases take no room in the
    // buffer; 7 of the 70 presses are lost.
    EXPECT_EQ(codes().size(), 63u);
    kb_record r{0x1E, 0, 0};
    // codes has emptied the buffer, so direct puts succeed 63 times before the next one is refused
    // with -1.
    for (int i = 0; i < 63; i++) EXPECT_EQ(kb_buffer_put(&r), 0);
    EXPECT_EQ(kb_buffer_put(&r), -1);
    kb_clear();
    EXPECT_EQ(kb_buffer_get(nullptr), -1);
}

TEST_F(Kb, LayoutsAndReverseLookup) {
    kb_set_layout(7);
    EXPECT_EQ(kb_get_layout(), KB_LAYOUT_ENGLISH_US);
    EXPECT_EQ(kb_ascii_to_scan('a'), 0x1E);
    // The reverse lookup also accepts Alt codes, so 'a' and 0x11E lead to the same key.
    EXPECT_EQ(kb_ascii_to_scan(0x11E), 0x1E);
    EXPECT_EQ(kb_ascii_to_scan(0x7FFF), -1);
    kb_set_layout(KB_LAYOUT_FRENCH);
    // The lookup uses the current layout: 'a' moves from 0x1E to 0x10 under French.
    EXPECT_EQ(kb_ascii_to_scan('a'), 0x10);
    EXPECT_EQ(kb_getch(), -1);
    PYX_kb_restore();
    EXPECT_EQ(kb_getch(), -1);
    EXPECT_EQ(PYX_kb_set(), 0);
    EXPECT_EQ(PYX_kb_set(), -1);
}

} // namespace
