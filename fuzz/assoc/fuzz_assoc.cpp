// Fuzz target: the table file form read from memory.
//
// Input: one mode byte, then the file. Mode bit 0 loads the records as
// nested tables through a load hook (as the archive directory does), up to a
// small depth. A table that loads must save, and what it saves must load
// back and save to the very same bytes.
#include "lib/assoc/assoc.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

int depth = 0;
int nested_load(void* s, void* data, size_t n, int flags);
int nested_save(void* s, void* data, size_t n, int flags);
const assoc_func_list nested_hooks = {nested_load, nested_save, nullptr, nullptr};

void release(assoc_array* a, bool nested) {
    if (nested && a->init_flag == ASSOC_INIT_FLAG && a->datasize == sizeof(assoc_array))
        for (int i = 0; i < a->size; i++)
            if (a->list[i].data) release(static_cast<assoc_array*>(a->list[i].data), true);
    assoc_free(a);
}

int nested_load(void* s, void* data, size_t n, int flags) {
    if (n != sizeof(assoc_array) || depth >= 3) return -1;
    auto* inner = static_cast<assoc_array*>(data);
    if (assoc_init(inner, 0, 0, &nested_hooks)) return -1;
    depth++;
    int rc = assoc_load(static_cast<FILE*>(s), inner, flags);
    depth--;
    if (rc) {
        release(inner, true);
        return -1;
    }
    return 0;
}

int nested_save(void* s, void* data, size_t n, int flags) {
    if (n != sizeof(assoc_array)) return -1;
    return assoc_save(static_cast<FILE*>(s), static_cast<assoc_array*>(data), flags);
}

bool save_to(const assoc_array* a, char** buf, size_t* len) {
    FILE* out = open_memstream(buf, len);
    if (!out) return false;
    int rc = assoc_save(out, a, 0);
    std::fclose(out);
    return rc == 0;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    bool nested = data[0] & 1;
    FILE* in = size > 1 ? fmemopen(const_cast<uint8_t*>(data + 1), size - 1, "rb") : nullptr;
    if (!in) return 0;
    assoc_array a;
    assoc_init(&a, 0, 0, nested ? &nested_hooks : nullptr);
    int rc = assoc_load(in, &a, 0);
    std::fclose(in);
    if (rc == 0) {
        for (int i = 0; i < a.size; i++)
            if (assoc_search(&a, a.list[i].name) != i) std::abort();
        char *first = nullptr, *second = nullptr;
        size_t first_len = 0, second_len = 0;
        if (!save_to(&a, &first, &first_len)) std::abort();
        FILE* again = fmemopen(first, first_len, "rb");
        assoc_array b;
        assoc_init(&b, 0, 0, nested ? &nested_hooks : nullptr);
        if (assoc_load(again, &b, 0) != 0) std::abort();
        std::fclose(again);
        if (!save_to(&b, &second, &second_len)) std::abort();
        if (first_len != second_len || std::memcmp(first, second, first_len) != 0) std::abort();
        release(&b, nested);
        std::free(first);
        std::free(second);
    }
    release(&a, nested);
    return 0;
}
