// clock: milliseconds for the window library, through the backend in use
// (the monotonic clock on sdl, the virtual clock on headless).
//
// The timer resolution calls exist because the library raises the system
// timer's resolution while it runs; Linux timers are fine-grained already,
// so they report a 1 ms minimum and do nothing.
#include "lib/host/video_backend.h"

uint32_t host_time_ms(void) {
    return video_current()->time_ms();
}

void host_sleep_ms(uint32_t ms) {
    video_current()->sleep_ms(ms);
}

int host_timer_caps(uint32_t* min_ms, uint32_t* max_ms) {
    if (min_ms) *min_ms = 1;
    if (max_ms) *max_ms = 1000000;
    return 0;
}

int host_timer_begin(uint32_t) {
    return 0;
}
int host_timer_end(uint32_t) {
    return 0;
}
