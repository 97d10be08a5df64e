#include "lib/assoc/assoc.h"
