#include "lib/config/config.h"
