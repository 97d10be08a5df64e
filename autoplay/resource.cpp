// resource: lookup of the built-in resources by name.
#include "autoplay/resource.h"

#include <cctype>

const autorun_resource* autorunFindResource(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < autorun_resource_count; i++) {
        const char *a = autorun_resources[i].name, *b = name;
        while (*a && *b && std::tolower((unsigned char)*a) == std::tolower((unsigned char)*b))
            a++, b++;
        if (!*a && !*b) return &autorun_resources[i];
    }
    return nullptr;
}
