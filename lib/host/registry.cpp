#include "lib/host/internal.h"

int host_reg_seed(void) {
    return 0;
}
