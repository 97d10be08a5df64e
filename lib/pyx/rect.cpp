// rect: rectangles and rectangle lists (see rect.h).
//
// rect_clip releases the nodes it already took when a later one cannot be
// had, so its null result leaks nothing.
#include "lib/pyx/rect.h"

#include "lib/pyx/memory.h"

namespace {

// Used as a stack: the node freed last is the next one handed out, so a free followed by a request
// needs no allocation.
rect_node* rlist = nullptr;
constexpr int RECT_BATCH = 10;

} // namespace

rect_node* rect_malloc(void) {
    if (!rlist) {
        for (int i = 0; i < RECT_BATCH; i++) {
            auto* n = static_cast<rect_node*>(mem_malloc(sizeof(rect_node)));
            // A batch cut short still serves: the request fails only when not even one node was
            // obtained.
            if (!n) break;
            n->next = rlist;
            rlist = n;
        }
        if (!rlist) return nullptr;
    }
    rect_node* n = rlist;
    rlist = n->next;
    return n;
}

// Overwrites the node's next, so a caller walking a list must read next before freeing.
void rect_free(rect_node* node) {
    if (!node) return;
    node->next = rlist;
    rlist = node;
}

// Releases only nodes that are on the free list; a node still held in a caller's list is not
// reached.
void PYX_rect_exit(void) {
    while (rlist) {
        rect_node* n = rlist;
        rlist = n->next;
        mem_free(n);
    }
}

int PYX_rect_free_count(void) {
    int n = 0;
    for (rect_node* p = rlist; p; p = p->next) n++;
    return n;
}

// Edges are inclusive, so sharing one column counts: 0 to 9 overlaps 9 to 20 but not 10 to 20.
int rect_overlap(const rect* a, const rect* b) {
    return a->ulx <= b->lrx && a->lrx >= b->ulx && a->uly <= b->lry && a->lry >= b->uly;
}

// out is written before bound is read, so out may be a but must not be bound.
int rect_inside_bound(const rect* a, const rect* bound, rect* out) {
    *out = *a;
    if (!rect_overlap(a, bound)) return -1;
    if (out->ulx < bound->ulx) out->ulx = bound->ulx;
    if (out->uly < bound->uly) out->uly = bound->uly;
    if (out->lrx > bound->lrx) out->lrx = bound->lrx;
    if (out->lry > bound->lry) out->lry = bound->lry;
    return 0;
}

void rect_min_bound(const rect* a, const rect* b, rect* out) {
    // Built in a local so that out may be the same rectangle as a or b.
    rect r;
    r.ulx = a->ulx < b->ulx ? a->ulx : b->ulx;
    r.uly = a->uly < b->uly ? a->uly : b->uly;
    r.lrx = a->lrx > b->lrx ? a->lrx : b->lrx;
    r.lry = a->lry > b->lry ? a->lry : b->lry;
    *out = r;
}

rect_node* rect_clip(const rect* a, const rect* b) {
    rect c;
    // c becomes the part of b inside a, which keeps every piece below within a. Without an overlap
    // the result is one copy of a.
    if (rect_inside_bound(b, a, &c) == -1) {
        rect_node* n = rect_malloc();
        if (!n) return nullptr;
        n->r = *a;
        n->next = nullptr;
        return n;
    }
    // Computed wide, so edges at the ends of the int range cannot overflow;
    // a piece that is not empty always fits a rect.
    struct wide {
        int64_t ulx, uly, lrx, lry;
    };
    const wide pieces[4] = {
        {a->ulx, a->uly, a->lrx, int64_t(c.uly) - 1},
        {a->ulx, c.uly, int64_t(c.ulx) - 1, c.lry},
        {int64_t(c.lrx) + 1, c.uly, a->lrx, c.lry},
        {a->ulx, int64_t(c.lry) + 1, a->lrx, a->lry},
    };
    rect_node* head = nullptr;
    rect_node** tail = &head;
    for (const wide& p : pieces) {
        // With a = (0,0,9,9) and b = (3,3,5,5) the pieces are (0,0,9,2), (0,3,2,5), (6,3,9,5) and
        // (0,6,9,9). When b covers a, all four are empty and the list is null.
        if (p.lrx < p.ulx || p.lry < p.uly) continue;
        rect_node* n = rect_malloc();
        if (!n) {
            while (head) {
                rect_node* next = head->next;
                rect_free(head);
                head = next;
            }
            return nullptr;
        }
        n->r = {int32_t(p.ulx), int32_t(p.uly), int32_t(p.lrx), int32_t(p.lry)};
        n->next = nullptr;
        *tail = n;
        tail = &n->next;
    }
    return head;
}

void rect_clip_list(rect_node** list, const rect* b) {
    if (!list) return;
    // link is the pointer that leads to the current node, so unlinking needs no special case for
    // the head.
    rect_node** link = list;
    while (*link) {
        rect_node* node = *link;
        if (!rect_overlap(&node->r, b)) {
            link = &node->next;
            continue;
        }
        rect t = node->r;
        *link = node->next;
        // Freed before the pieces are made, so the first piece reuses this node.
        rect_free(node);
        auto insert = [&](const rect& piece) {
            rect_node* n = rect_malloc();
            if (!n) return false;
            n->r = piece;
            n->next = *link;
            *link = n;
            // Moves past the new piece, which lies outside b and needs no second test.
            link = &n->next;
            return true;
        };
        if (t.uly < b->uly) {
            if (!insert({t.ulx, t.uly, t.lrx, b->uly - 1})) return;
            // Trimming t to the rows it shares with b keeps the side pieces from overlapping the
            // bands above and below.
            t.uly = b->uly;
        }
        if (t.lry > b->lry) {
            if (!insert({t.ulx, b->lry + 1, t.lrx, t.lry})) return;
            t.lry = b->lry;
        }
        if (t.ulx < b->ulx && !insert({t.ulx, t.uly, b->ulx - 1, t.lry})) return;
        if (t.lrx > b->lrx && !insert({b->lrx + 1, t.uly, t.lrx, t.lry})) return;
    }
}
