// uninst: the uninstall log writer and moveFile.
//
// Decisions of our own:
// - The copyright line reads "Copyright (C) 1997 Quorvale. All rights reserved."
// - Every line ends with CR LF whatever the host, so the file is the same one
//   the target system would write; readers accept a bare LF as well.
// - An entry longer than 511 characters is dropped, not cut (a cut path would
//   name another file), and the drop is reported on the debug channel.
// - moveFile removes a partial destination after a failed copy, and treats a
//   move onto the same file (an installation into the root of drive C) as done
//   instead of truncating the only copy.
// - The temporary log is always C:\uninst.log; drive C always exists in the
//   machine root.
#include "install/uninst.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "install/instutil.h"
#include "install/settings.h"
#include "lib/host/host.h"

namespace {

FILE* fp;
char tempPath[UNINST_PATH_SIZE];
char finalPath[UNINST_PATH_SIZE];

constexpr const char* kLineEnd = "\r\n";

void writeLine(const char* text) {
    fputs(text, fp);
    fputs(kLineEnd, fp);
}

} // namespace

const char* uninstTempPath(void) {
    return tempPath;
}
const char* uninstFinalPath(void) {
    return finalPath;
}

int uninstCreate(const char* title, const char* destination) {
    if (fp) { // a second log in one run replaces the first
        fclose(fp);
        fp = nullptr;
    }
    if (!joinPath(finalPath, sizeof finalPath, destination ? destination : "", "uninst.log"))
        finalPath[0] = '\0';
    snprintf(tempPath, sizeof tempPath, "C:\\%s", "uninst.log");

    fp = host_fopen(tempPath, "wb");
    if (!fp) {
        instDebugPrintf("Couldn't create uninstall log %s\n", tempPath);
        return 0;
    }

    time_t now = time(nullptr);
    struct tm local = {};
    if (const struct tm* t = localtime(&now)) local = *t;
    char line[UNINST_ENTRY_SIZE];

    writeLine("Quorvale Uninstaller Version 1.0 (Jul 10 1997)");
    writeLine("Copyright (C) 1997 Quorvale. All rights reserved.");
    writeLine("");
    writeLine("Installation Report");
    writeLine("Please do not modify this file.");
    writeLine("");
    snprintf(line, sizeof line, "Program: %s", title ? title : "");
    writeLine(line);
    snprintf(line, sizeof line, "Installed: %02d/%02d/%02d at %02d:%02d:%02d.", local.tm_mon + 1,
             local.tm_mday, local.tm_year % 100, local.tm_hour, local.tm_min, local.tm_sec);
    writeLine(line);
    writeLine("");
    writeLine("-- Log Begin --");
    fflush(fp);
    return 1;
}

int uninstLogEntry(const char* format, ...) {
    char entry[UNINST_ENTRY_SIZE];
    va_list args;
    va_start(args, format);
    int len = vsnprintf(entry, sizeof entry, format, args);
    va_end(args);
    if (len < 0) return 0;
    if (static_cast<size_t>(len) >= sizeof entry) {
        instDebugPrintf("Uninstall log entry too long (%d characters), not written\n", len);
        return len;
    }
    if (fp) {
        writeLine(entry);
        fflush(fp);
    }
    return len;
}

int uninstClose(void) {
    if (!fp) return 1;
    writeLine("-- Log End--");
    fclose(fp);
    fp = nullptr;
    if (!finalPath[0] || !moveFile(tempPath, finalPath))
        showStringBox("ErrMovingUninst", finalPath);
    return 1;
}

int moveFile(const char* source, const char* destination) {
    char srcNative[HOST_PATH_MAX];
    char dstNative[HOST_PATH_MAX];
    if (host_to_native(source, srcNative, sizeof srcNative) == HOST_OK &&
        host_to_native(destination, dstNative, sizeof dstNative) == HOST_OK &&
        strcmp(srcNative, dstNative) == 0)
        return host_exists(source); // already in place

    FILE* in = host_fopen(source, "rb");
    if (!in) return 0;
    FILE* out = host_fopen(destination, "wb");
    if (!out) {
        fclose(in);
        return 0;
    }
    char block[4096];
    bool ok = true;
    for (;;) {
        size_t got = fread(block, 1, sizeof block, in);
        if (got == 0) {
            ok = !ferror(in);
            break;
        }
        if (fwrite(block, 1, got, out) != got) {
            ok = false;
            break;
        }
    }
    fclose(in);
    if (fclose(out) != 0) ok = false;
    if (!ok) {
        host_remove(destination);
        return 0;
    }
    return host_remove(source) == HOST_OK ? 1 : 0;
}
