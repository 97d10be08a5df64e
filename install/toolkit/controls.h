// controls: keyboard focus for a panel's controls.
//
// A focus control is a named rectangle of the current managed window with
// an input routine. Exactly one control has the focus and is framed in the
// "on" colour, the others in the "off" colour. The panel's loop hands every
// input code to processControlInput, which first lets a press of the left
// mouse button move the focus to the control under the pointer, then passes
// the code (-1 included, so polled controls run on every pass) to the
// focused control's routine. Tab and arrow handling are the panel's: it
// calls setNextControl and setPreviousControl.
//
// The controls of a panel fill the first slots in the order they are added,
// which is their focus order; controlsClose removes them together.
//
// Results: 1 for success unless stated; slot numbers where stated.
#pragma once

constexpr int CONTROLS_MAX = 32;
constexpr int CONTROL_NAME_LEN = 32; // terminator included

typedef int (*ControlInputFunc)(int key);

struct FocusControl {
    int index;                   // the slot's own number; -1 = free
    char name[CONTROL_NAME_LEN]; // compared ignoring case
    int x, y, width, height;     // current-window coordinates
    ControlInputFunc inputFunc;  // null = none
};

extern FocusControl controls[CONTROLS_MAX];
extern int numControls;  // controls in use
extern int currentFocus; // slot of the focused control, -1 = none

// Frees every slot, takes the current window's width for drawing frames and
// the default colours (off black, on light yellow). Call after making the
// panel's window current.
int initControls(void);
// Both frame colours (palette indexes); nothing is redrawn.
int controlsSetColors(int offColor, int onColor);
// Adds a control (a name already there, in any case, is replaced in its
// slot) and draws its frame; the first slot gets the focus. The slot, or -1
// when all 32 are in use.
int addControl(const char* name, int x, int y, int width, int height, ControlInputFunc inputFunc);
// The number of controls left, or -1 when no control has that name. The
// focus stays on the slot and the frame stays drawn.
int deleteControl(const char* name);
// Mouse focus, then the focused control's routine: its result, or 0.
int processControlInput(int key);
// Moves the focus, wrapping round at both ends: the new focus, or -1 when
// there are no controls.
int setControlFocus(int index);
int setNextControl(void);
int setPreviousControl(void);
// The first control of that name (case ignored): setControlFocus's result,
// or -1.
int setControlFocusByName(const char* name);
// Null when no control has the focus.
const char* getCurrentControlName(void);
// Deletes every control and clears the focus; frames stay on screen.
int controlsClose(void);
// Draws a control's frame in the on (on = 1) or off colour and shows it.
void drawFocusBox(const FocusControl* control, int on);
