// window_region: the regions of managed windows (see window.h; the polygon
// record is region.h).
//
// Every managed window keeps its regions in an array of pointers, in which a
// deleted region leaves a null slot that the next windowStartRegion takes.
// checkAllRegions polls the mouse once per input tick and runs each
// region's small state machine (inside, entered, the buttons seen last,
// ignore-until-up, the hold deadline).
//
// Index
//   state ............... holdTime, checkRegionEnable, the window examined last
//   helpers ............. lookup, deletion, delivering an event
//   building ............ windowStartRegion .. windowAddRegionName
//   by name ............. callbacks, procedures, flags, user data, delete, activate
//   settings ............ windowEnableCheckRegion, windowDisableCheckRegion, windowSetHoldTime
//   checking ............ checkRegion, windowCheckRegion, checkAllRegions, windowRefreshRegions
//
// Decisions:
// - A region's own state is brought up to date before its callbacks run
//   (inside cleared before the leave, the hold deadline set before the
//   press), so a callback that changes the region list, which ends the
//   running check, never leaves a region to report the same event twice.
// - The two mouse buttons are followed independently: each check looks for
//   a press, a hold or a release of the left button and then, in the same
//   check, of the right one. (Taking only the first event of either button
//   would drop a right press made while the left one is held, and later
//   report its release without a press.)
// - checkAllRegions always remembers the window it examines. When the mouse
//   moves to another managed window, or to no managed window at all, the
//   regions of the window it was over get their leave events, and the
//   buttons they last saw are forgotten (that window is no longer watched,
//   so a release there would otherwise be reported on the mouse's return).
//   Remembering only every other window would leave a region "inside" for
//   good when the mouse crossed two windows in two checks.
// - Any deletion of a region anywhere, the deletion of a window with
//   regions included, ends the running check (a global count beside each
//   window's regionVersion): a window deleted and created again by a
//   callback starts its regionVersion at 0 again.
// - windowEndRegion returns -1 without a current window or a vertex (0 is
//   a region slot). windowAddRegionName on a slot that has no region yet
//   (windowStartRegion(0) and no vertex) makes the region.
// - windowRefreshRegions lets the regions under the mouse see it come in
//   again (their inside state is cleared), which is what delivers the enter
//   events again; regions the mouse is not in are left as they are.
// - windowActivateRegion with a negative event number does nothing and
//   returns 0.
// - Hold deadlines are compared as a signed difference, so a clock that
//   wraps around does not make a press count as a hold at once.
#include "install/toolkit/window.h"
#include "install/toolkit/window_internal.h"

#include "install/memdbg.h"
#include "lib/pyx/input.h"
#include "lib/pyx/mouse.h"
#include "lib/pyx/pyx.h"

namespace {

constexpr const char* kModule = "window";

// Mouse button word bits of mouse_get_buttons.
constexpr int kLeftDown = MOUSE_LEFT_PRESS, kRightDown = MOUSE_RIGHT_PRESS;
constexpr int kLeftHeld = MOUSE_LEFT_HELD, kRightHeld = MOUSE_RIGHT_HELD;
constexpr int kButtonBits = 0x0F;

// ---- state ------------------------------------------------------------------------

int holdTime = 250;
int checkRegionEnable = 1;
int lastSlot = -1;            // the window checkAllRegions examined last
unsigned regionDeletions = 0; // raised with every region deleted, in any window

// ---- helpers ----------------------------------------------------------------------

bool live(int slot) {
    return slot >= 0 && slot < WINDOW_MAX && windows[slot].winId != -1;
}

Region* findRegion(ManagedWindow* w, const char* name) {
    if (!w || !name) return nullptr;
    for (int i = 0; i < w->numRegions; i++)
        if (w->regions[i] && windowNameEq(w->regions[i]->name, name)) return w->regions[i];
    return nullptr;
}

Region* findCurrent(const char* name) {
    return findRegion(windowCurrent(), name);
}

void deleteAt(ManagedWindow* w, int i) {
    regionDelete(w->regions[i]);
    w->regions[i] = nullptr;
    w->regionVersion++;
    regionDeletions++;
}

// The managed window whose pyx window is id, or -1.
int slotOfPyx(int id) {
    for (int s = 0; s < WINDOW_MAX; s++)
        if (live(s) && windows[s].winId == id) return s;
    return -1;
}

// Watches one window's region list while callbacks run.
struct ListWatch {
    int slot;
    int version;
    unsigned deletions;
    explicit ListWatch(int s)
        : slot(s), version(windows[s].regionVersion), deletions(regionDeletions) {}
    bool changed() const {
        return windows[slot].regionVersion != version || regionDeletions != deletions;
    }
};

// Calls func and then the procedure, each when set (delivered is set when
// either ran); true when the region list changed under them (the caller
// must stop at once).
bool deliver(const ListWatch& watch, Region* r, RegionFunc func, int arg, int event, void* procs,
             void* proc, int* delivered) {
    if (func) {
        *delivered = 1;
        func(r, arg, event);
        if (watch.changed()) return true;
    }
    if (procs && proc) {
        *delivered = 1;
        executeProc(procs, proc);
        if (watch.changed()) return true;
    }
    return false;
}

// Leave events of a region: both callbacks and the off procedure.
bool deliverLeave(const ListWatch& watch, Region* r, int* delivered) {
    r->inside = 0;
    return deliver(watch, r, r->leftFunc, r->leftArg, EVENT_LEAVE, nullptr, nullptr, delivered) ||
           deliver(watch, r, r->rightFunc, r->rightArg, EVENT_LEAVE, r->procs, r->offProc,
                   delivered);
}

// One button's press, hold or release (the first that applies). down and
// held are that button's bits; delivered is set when a callback ran.
bool stepButton(const ListWatch& watch, Region* r, int old, int now, int down, int held, bool right,
                int* delivered) {
    RegionFunc func = right ? r->rightFunc : r->leftFunc;
    int arg = right ? r->rightArg : r->leftArg;
    if ((now & down) && !(old & down)) {
        r->holdUntil = get_time() + uint32_t(holdTime);
        return deliver(watch, r, func, arg, EVENT_PRESS, r->procs,
                       right ? r->rightPressProc : r->pressProc, delivered);
    }
    if ((now & held) && !(old & held)) {
        if (int32_t(get_time() - r->holdUntil) < 0) {
            r->lastButtons &= ~held; // not yet: asked again at the next check
            return false;
        }
        return deliver(watch, r, func, arg, EVENT_HOLD, nullptr, nullptr, delivered);
    }
    if ((old & down) && !(now & down)) {
        return deliver(watch, r, func, arg, EVENT_RELEASE, r->procs,
                       right ? r->rightReleaseProc : r->releaseProc, delivered);
    }
    return false;
}

} // namespace

void windowResetRegions(void) {
    holdTime = 250;
    checkRegionEnable = 1;
    lastSlot = -1;
}

void windowFreeRegions(ManagedWindow* w) {
    for (int i = 0; i < w->numRegions; i++)
        if (w->regions[i]) regionDelete(w->regions[i]);
    if (w->regions) myfree(w->regions, kModule, __LINE__);
    w->regions = nullptr;
    w->numRegions = 0;
    w->regionVersion++;
    regionDeletions++;
}

// ---- building ---------------------------------------------------------------------

int windowStartRegion(int n) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    int slot = 0;
    while (slot < w->numRegions && w->regions[slot]) slot++;
    if (slot == w->numRegions) {
        size_t bytes = sizeof(Region*) * size_t(w->numRegions + 1);
        w->regions =
            static_cast<Region**>(w->regions ? myrealloc(w->regions, bytes, kModule, __LINE__)
                                             : mymalloc(bytes, kModule, __LINE__));
        w->regions[w->numRegions++] = nullptr;
    }
    if (n > REGION_MAX_SIZE_HINT) n = REGION_MAX_SIZE_HINT;
    if (n > 0) w->regions[slot] = allocateRegion(n + 1);
    w->buildRegion = slot;
    return 1;
}

namespace {

// The slot of the region being built (made when still empty), or null.
Region* building(ManagedWindow* w) {
    if (!w || w->buildRegion < 0 || w->buildRegion >= w->numRegions) return nullptr;
    Region*& r = w->regions[w->buildRegion];
    if (!r) r = allocateRegion(1);
    return r;
}

} // namespace

int windowAddRegionPoint(int x, int y, int scale) {
    ManagedWindow* w = windowCurrent();
    Region* r = building(w);
    if (!r) return 0;
    if (scale) {
        x = int(float(x) * w->scaleX);
        y = int(float(y) * w->scaleY);
    }
    regionAddPoint(r, x, y);
    return 1;
}

int windowAddRegionRect(int x1, int y1, int x2, int y2, int scale) {
    windowAddRegionPoint(x1, y1, scale);
    windowAddRegionPoint(x2, y1, scale);
    windowAddRegionPoint(x2, y2, scale);
    windowAddRegionPoint(x1, y2, scale);
    return 0;
}

int windowEndRegion(void) {
    ManagedWindow* w = windowCurrent();
    if (!w || w->buildRegion < 0 || w->buildRegion >= w->numRegions) return -1;
    Region* r = w->regions[w->buildRegion];
    if (!r || r->numPoints < 1) return -1;
    regionAddPoint(r, r->points[0].x, r->points[0].y);
    regionSetBound(r);
    return w->buildRegion;
}

int windowAddRegionName(const char* name) {
    ManagedWindow* w = windowCurrent();
    if (!w || w->buildRegion < 0 || w->buildRegion >= w->numRegions) return 0;
    if (name)
        for (int i = 0; i < w->numRegions; i++)
            if (i != w->buildRegion && w->regions[i] && windowNameEq(w->regions[i]->name, name)) {
                deleteAt(w, i);
                break;
            }
    regionAddName(building(w), name);
    return 1;
}

// ---- by name --------------------------------------------------------------------------

int windowAddRegionCfunc(const char* name, RegionFunc func, int arg) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    r->leftFunc = func;
    r->leftArg = arg;
    return 1;
}

int windowAddRegionRightCfunc(const char* name, RegionFunc func, int arg) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    r->rightFunc = func;
    r->rightArg = arg;
    return 1;
}

int windowAddRegionProc(const char* name, ButtonProcs procs, ButtonProc onProc, ButtonProc offProc,
                        ButtonProc pressProc, ButtonProc releaseProc) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    r->procs = procs;
    r->onProc = onProc;
    r->offProc = offProc;
    r->pressProc = pressProc;
    r->releaseProc = releaseProc;
    return 1;
}

int windowAddRegionRightProc(const char* name, ButtonProcs procs, ButtonProc pressProc,
                             ButtonProc releaseProc) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    r->procs = procs;
    r->rightPressProc = pressProc;
    r->rightReleaseProc = releaseProc;
    return 1;
}

int windowSetRegionFlag(const char* name, int flag) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    regionSetFlag(r, flag);
    return 1;
}

int windowRegionGetUserData(const char* name) {
    Region* r = findCurrent(name);
    return r ? r->userData : 0;
}

int windowRegionSetUserData(const char* name, int data) {
    Region* r = findCurrent(name);
    if (!r) return 0;
    r->userData = data;
    return 1;
}

int windowCheckRegionExists(const char* name) {
    return findCurrent(name) ? 1 : 0;
}

int windowDeleteRegion(const char* name) {
    ManagedWindow* w = windowCurrent();
    if (!w) return 0;
    if (!name) {
        windowFreeRegions(w);
        return 1;
    }
    for (int i = 0; i < w->numRegions; i++)
        if (w->regions[i] && windowNameEq(w->regions[i]->name, name)) {
            deleteAt(w, i);
            return 1;
        }
    return 0;
}

int windowActivateRegion(const char* name, int which) {
    ManagedWindow* w = windowCurrent();
    Region* r = findRegion(w, name);
    if (!r || which < 0) return 0;
    ListWatch watch(currentWindow);
    int delivered = 0;
    if (which < 6) {
        void* procs[] = {r->pressProc, r->releaseProc, r->onProc, r->offProc};
        deliver(watch, r, r->leftFunc, r->leftArg, which, r->procs,
                which < 4 ? procs[which] : nullptr, &delivered);
    } else {
        void* proc = which == 6 ? r->rightPressProc : which == 7 ? r->rightReleaseProc : nullptr;
        deliver(watch, r, r->rightFunc, r->rightArg, which - 6, r->procs, proc, &delivered);
    }
    return 1;
}

// ---- settings ---------------------------------------------------------------------------

int windowEnableCheckRegion(void) {
    checkRegionEnable = 1;
    return 1;
}

int windowDisableCheckRegion(void) {
    checkRegionEnable = 0;
    return 1;
}

int windowSetHoldTime(int ms) {
    holdTime = ms;
    return 1;
}

// ---- checking ---------------------------------------------------------------------------

int checkRegion(int slot, int x, int y, int buttons) {
    if (!live(slot) || !windows[slot].regions) return 0;
    ManagedWindow& w = windows[slot];
    ListWatch watch(slot);
    int result = 0;
    if (buttons & kLeftHeld) buttons |= kLeftDown; // a held button counts as down
    if (buttons & kRightHeld) buttons |= kRightDown;
    rect wr{};
    win_get_rect(w.winId, &wr);
    x -= wr.ulx;
    y -= wr.uly;
    for (int i = 0; i < w.numRegions; i++) {
        Region* r = w.regions[i];
        if (!r) continue;
        if (pointInRegion(r, x, y)) {
            if (!r->inside) {
                r->ignoreUntilUp =
                    (r->lastButtons & kButtonBits) == 0 && (buttons & kButtonBits) != 0;
                r->entered = 1;
                r->inside = 1;
                result = 1;
            } else if ((buttons & kButtonBits) == 0) {
                r->ignoreUntilUp = 0;
            }
            if (r->ignoreUntilUp) continue;
            int old = r->lastButtons;
            r->lastButtons = buttons;
            if (stepButton(watch, r, old, buttons, kLeftDown, kLeftHeld, false, &result) ||
                stepButton(watch, r, old, buttons, kRightDown, kRightHeld, true, &result))
                return 1;
        } else {
            if ((r->lastButtons & (kLeftDown | kLeftHeld)) && !(buttons & (kLeftDown | kLeftHeld)))
                r->lastButtons &= ~(kLeftDown | kLeftHeld);
            if ((r->lastButtons & (kRightDown | kRightHeld)) &&
                !(buttons & (kRightDown | kRightHeld)))
                r->lastButtons &= ~(kRightDown | kRightHeld);
            if (r->inside && deliverLeave(watch, r, &result)) return 1;
        }
    }
    return result;
}

int windowCheckRegion(int slot, int x, int y, int buttons) {
    int result = checkRegion(slot, x, y, buttons);
    if (!live(slot)) return result;
    ManagedWindow& w = windows[slot];
    ListWatch watch(slot);
    for (int i = 0; i < w.numRegions; i++) {
        Region* r = w.regions[i];
        if (!r || !r->entered) continue;
        r->entered = 0;
        result = 1;
        if (deliver(watch, r, r->leftFunc, r->leftArg, EVENT_ENTER, nullptr, nullptr, &result) ||
            deliver(watch, r, r->rightFunc, r->rightArg, EVENT_ENTER, r->procs, r->onProc, &result))
            return 1;
    }
    return result;
}

int checkAllRegions(void) {
    if (!checkRegionEnable) return 0;
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    int buttons = mouse_get_buttons();
    int slot = slotOfPyx(win_get_top_win(x, y));
    int result = 0;
    if (lastSlot != slot && live(lastSlot) && windows[lastSlot].regions) {
        ManagedWindow& old = windows[lastSlot];
        ListWatch watch(lastSlot);
        lastSlot = slot;
        for (int i = 0; i < old.numRegions; i++) {
            Region* r = old.regions[i];
            if (!r) continue;
            r->lastButtons = 0;
            r->entered = 0;
            if (r->inside && deliverLeave(watch, r, &result)) return 1;
        }
    }
    lastSlot = slot;
    if (slot == -1) return result;
    return windowCheckRegion(slot, x, y, buttons) | result;
}

int windowRefreshRegions(void) {
    int x = 0, y = 0;
    mouse_get_position(&x, &y);
    int slot = slotOfPyx(win_get_top_win(x, y));
    if (slot == -1) return 0;
    ManagedWindow& w = windows[slot];
    rect wr{};
    win_get_rect(w.winId, &wr);
    for (int i = 0; i < w.numRegions; i++)
        if (w.regions[i] && pointInRegion(w.regions[i], x - wr.ulx, y - wr.uly))
            w.regions[i]->inside = 0;
    windowCheckRegion(slot, x, y, mouse_get_buttons());
    return 1;
}
