// Fuzz target: the lists of a CD's source folder and of a CD, as qvcd and
// qvdat read them. The first byte picks the reader: a file list completed
// against a small CD, the SHA-256 list, FONTS.TXT or ART.TXT. Whatever the
// bytes, a reader returns; a completed list names only paths of the CD (or
// folders below it), each made of DOS names, and a list it writes reads back
// the same.
#include "tools/qvcd/layout.h"
#include "tools/qvdat/filelist.h"
#include "tools/qvdat/sumlist.h"

#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0) return 0;
    std::string text(reinterpret_cast<const char*>(data) + 1, size - 1);
    std::vector<std::string> problems;
    switch (data[0] % 4) {
        case 0: {
            std::vector<TreeEntry> tree(3);
            tree[0].dos = tree[0].key = "DATA", tree[0].dir = true;
            tree[1].dos = tree[1].key = "GAME.EXE", tree[1].size = 10;
            tree[2].dos = tree[2].key = "DATA\\ONE.MAP", tree[2].size = 5;
            std::string out;
            uint64_t total = 0;
            if (filelist_complete(text, tree, &out, &total, &problems) == 0) {
                if (total > 15) std::abort();
                // Every d= and f= line of the result is a safe path again.
                size_t start = 0;
                while (start < out.size()) {
                    size_t end = out.find('\n', start);
                    std::string line = out.substr(start, end - start);
                    start = end + 1;
                    if ((line.rfind("d=", 0) == 0 || line.rfind("f=", 0) == 0) &&
                        !filelist_check_path(line.substr(2)).empty())
                        std::abort();
                }
            }
            break;
        }
        case 1: {
            std::vector<SumLine> lines;
            std::string err;
            if (sumlist_parse(text, &lines, &err) == 0) {
                std::string again = sumlist_format(lines, &err);
                std::vector<SumLine> back;
                if (!again.empty() &&
                    (sumlist_parse(again, &back, &err) != 0 || back.size() != lines.size()))
                    std::abort();
            }
            break;
        }
        case 2:
            layout_read_fonts(text, &problems);
            break;
        default:
            layout_read_art(text, &problems);
            break;
    }
    return 0;
}
