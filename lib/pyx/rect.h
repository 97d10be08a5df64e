// rect: rectangle arithmetic and singly linked lists of rectangles.
//
// A rect is inclusive on all sides and empty when lrx < ulx or lry < uly.
// List nodes come from a private free list (rlist), refilled ten nodes at a
// time from the library allocator and returned to it only by PYX_rect_exit.
// Lists built here belong to the caller, who gives every node back with
// rect_free.
#pragma once

#include <cstdint>

struct rect {
    int32_t ulx, uly, lrx, lry;
};

struct rect_node {
    rect r;
    rect_node* next;
};

// A node from the free list (contents not initialised), or null.
rect_node* rect_malloc(void);
void rect_free(rect_node* node);
void PYX_rect_exit(void);

// A new list of the parts of a outside b (top band, left piece, right piece,
// bottom band; empty pieces left out). Null for an empty result and when a
// node cannot be had.
rect_node* rect_clip(const rect* a, const rect* b);
// Removes b from every rectangle of the list in place.
void rect_clip_list(rect_node** list, const rect* b);
// out = a clamped to bound; -1 (out = a) when they do not overlap, else 0.
int rect_inside_bound(const rect* a, const rect* bound, rect* out);
// out = the smallest rectangle holding a and b.
void rect_min_bound(const rect* a, const rect* b, rect* out);
// 1 when a and b overlap, else 0.
int rect_overlap(const rect* a, const rect* b);
// Number of nodes on the free list.
int PYX_rect_free_count(void);
