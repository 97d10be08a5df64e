// resource: lookup of the built-in resources by name.
#include "autoplay/resource.h"

#include "lib/host/host.h"

const autorun_resource* autorunFindResource(const char* name) {
    if (!name) return nullptr;
    for (int i = 0; i < autorun_resource_count; i++)
        if (host_ieq(autorun_resources[i].name, name)) return &autorun_resources[i];
    return nullptr;
}
