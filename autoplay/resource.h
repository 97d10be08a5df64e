// resource: the launcher's built-in bitmaps and icon, found by name as the
// resources of a Windows program are. The data are made at build time by
// tools/qvbmp (qvbmp resources): INSTALLU, INSTALLD, PLAYU, PLAYD, DIRECTXU,
// DIRECTXD, READMEU, READMED, UNINSTALLU, UNINSTALLD, UNINSTALLX, EXITU,
// EXITD, VERIFYU, VERIFYD (BMP files, 128x32, 8 bits) and "128", the
// program's icon (ICO). A CD may replace each picture with an archive member
// of the same name and ".BMP" (LoadButtonPicture).
#pragma once

#include <cstddef>

struct autorun_resource {
    const char* name;
    const unsigned char* data;
    size_t size;
};

extern const autorun_resource autorun_resources[];
extern const int autorun_resource_count;

// The resource of that name (compared without regard to case), or null.
const autorun_resource* autorunFindResource(const char* name);
