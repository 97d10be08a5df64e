/*
 * Checks how one rectangle is cut out of another or out of a linked list, how bounds are computed,
 * and how list nodes are pooled. Corners are inclusive, so {0, 0, 9, 9} covers 10 by 10 cells.
 * Results arrive as node chains that the tests copy into vectors to compare, then hand back to the
 * pool. That pool is shared by the whole process, so tests that count blocks or limit memory empty
 * it first.
 */
#include "lib/pyx/rect.h"
#include "lib/pyx/memory.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <vector>

// Global rather than in the unnamed namespace, so that argument-dependent lookup finds it when
// std::vector compares its elements.
inline bool operator==(const rect& a, const rect& b) {
    return a.ulx == b.ulx && a.uly == b.uly && a.lrx == b.lrx && a.lry == b.lry;
}

inline std::ostream& operator<<(std::ostream& os, const rect& r) {
    return os << "(" << r.ulx << "," << r.uly << "," << r.lrx << "," << r.lry << ")";
}

namespace {

std::vector<rect> to_vector(const rect_node* list) {
    std::vector<rect> out;
    for (; list; list = list->next) out.push_back(list->r);
    return out;
}

// Reads the link before giving the node back, since the pool may reuse a node once it is freed.
void free_list(rect_node* list) {
    while (list) {
        rect_node* next = list->next;
        rect_free(list);
        list = next;
    }
}

// Empties the pool while the test's allocator is still registered, so that nodes go back through
// the free function that matches their malloc.
struct RectTest : ::testing::Test {
    void TearDown() override {
        PYX_rect_exit();
        mem_register_func(nullptr, nullptr, nullptr);
    }
};

TEST_F(RectTest, ClipCutsInOrder) {
    rect a{0, 0, 9, 9};
    rect inner{3, 3, 5, 5}, all{0, 0, 9, 9}, apart{20, 20, 30, 30}, edge{-5, 8, 4, 20};
    rect_node* l = rect_clip(&a, &inner);
    // The strips above and below take the full width; the side pieces span only the rows of the
    // hole, 3 to 5, so no cell is covered twice.
    EXPECT_EQ(to_vector(l),
              (std::vector<rect>{{0, 0, 9, 2}, {0, 3, 2, 5}, {6, 3, 9, 5}, {0, 6, 9, 9}}));
    free_list(l);
    EXPECT_EQ(rect_clip(&a, &all), nullptr);
    l = rect_clip(&a, &apart);
    EXPECT_EQ(to_vector(l), (std::vector<rect>{{0, 0, 9, 9}}));
    free_list(l);
    l = rect_clip(&a, &edge);
    // The cut covers columns 0 to 4 of rows 8 and 9, which leaves the rows above and one piece on
    // the right.
    EXPECT_EQ(to_vector(l), (std::vector<rect>{{0, 0, 9, 7}, {5, 8, 9, 9}}));
    free_list(l);
    // Extreme corners: one past INT32_MAX does not fit, so an edge may be stepped over only where
    // a piece really remains.
    rect huge{INT32_MIN, INT32_MIN, INT32_MAX, INT32_MAX};
    EXPECT_EQ(rect_clip(&a, &huge), nullptr);
    l = rect_clip(&huge, &a);
    EXPECT_EQ(to_vector(l).size(), 4u);
    free_list(l);
}

TEST_F(RectTest, ClipListReplacesInPlace) {
    rect_node* n = rect_malloc();
    n->r = {0, 0, 9, 9};
    n->next = nullptr;
    rect b{3, 3, 5, 5};
    rect_clip_list(&n, &b);
    // The order differs from rect_clip: top, bottom, left, right.
    EXPECT_EQ(to_vector(n),
              (std::vector<rect>{{0, 0, 9, 2}, {0, 6, 9, 9}, {0, 3, 2, 5}, {6, 3, 9, 5}}));
    free_list(n);
}

// Random lists: the result covers exactly the old area minus b, without
// overlaps, and untouched nodes keep their places.
TEST_F(RectTest, ClipListCoversExactlyTheDifference) {
    std::srand(7);
    for (int round = 0; round < 200; round++) {
        rect_node* list = nullptr;
        rect_node** tail = &list;
        std::vector<int> before(40 * 40, 0);
        for (int k = 0; k < 1 + round % 4; k++) {
            rect r{std::rand() % 40, std::rand() % 40, 0, 0};
            // The divisor is at least 1, as ulx is at most 39, and the corner stays within the 40
            // by 40 grid.
            r.lrx = r.ulx + std::rand() % (40 - r.ulx);
            r.lry = r.uly + std::rand() % (40 - r.uly);
            rect_node* n = rect_malloc();
            n->r = r;
            n->next = nullptr;
            *tail = n;
            tail = &n->next;
            for (int y = r.uly; y <= r.lry; y++)
                for (int x = r.ulx; x <= r.lrx; x++) before[size_t(y * 40 + x)]++;
        }
        // May start at -5 and reach 63, so cuts that hang over the grid's edges are tried too.
        rect b{std::rand() % 40 - 5, std::rand() % 40 - 5, 0, 0};
        b.lrx = b.ulx + std::rand() % 30;
        b.lry = b.uly + std::rand() % 30;
        rect_clip_list(&list, &b);
        std::vector<int> after(40 * 40, 0);
        for (const rect& r : to_vector(list)) {
            ASSERT_LE(r.ulx, r.lrx);
            ASSERT_LE(r.uly, r.lry);
            for (int y = r.uly; y <= r.lry; y++)
                for (int x = r.ulx; x <= r.lrx; x++) after[size_t(y * 40 + x)]++;
        }
        for (int y = 0; y < 40; y++)
            for (int x = 0; x < 40; x++) {
                bool in_b = x >= b.ulx && x <= b.lrx && y >= b.uly && y <= b.lry;
                // Compares counts, not just coverage: input rectangles may overlap, and a cell
                // covered twice outside b must still be covered twice.
                ASSERT_EQ(after[size_t(y * 40 + x)], in_b ? 0 : before[size_t(y * 40 + x)])
                    << round << " " << x << "," << y;
            }
        free_list(list);
    }
}

TEST_F(RectTest, BoundHelpers) {
    rect a{0, 0, 9, 9}, bound{5, -3, 20, 4}, out;
    EXPECT_EQ(rect_inside_bound(&a, &bound, &out), 0);
    EXPECT_EQ(out, (rect{5, 0, 9, 4}));
    rect far{50, 50, 60, 60};
    EXPECT_EQ(rect_inside_bound(&a, &far, &out), -1);
    // With nothing in common, the output still receives the first rectangle.
    EXPECT_EQ(out, a);
    rect_min_bound(&a, &far, &out);
    EXPECT_EQ(out, (rect{0, 0, 60, 60}));
}

TEST_F(RectTest, FreeListRecyclesNodes) {
    PYX_rect_exit();
    mem_stats s0;
    mem_get_stats(&s0);
    std::vector<rect_node*> nodes;
    for (int i = 0; i < 10; i++) nodes.push_back(rect_malloc());
    mem_stats s1;
    mem_get_stats(&s1);
    // The first request brings in ten blocks at once and the next nine use them up, hence a free
    // count of 0.
    EXPECT_EQ(s1.num_blocks, s0.num_blocks + 10);
    EXPECT_EQ(PYX_rect_free_count(), 0);
    for (rect_node* n : nodes) rect_free(n);
    EXPECT_EQ(PYX_rect_free_count(), 10);
    for (int i = 0; i < 10; i++) nodes[size_t(i)] = rect_malloc();
    mem_stats s2;
    mem_get_stats(&s2);
    EXPECT_EQ(s2.num_blocks, s1.num_blocks);
    rect_node* eleventh = rect_malloc(); // a new batch of 10
    mem_stats s3;
    mem_get_stats(&s3);
    EXPECT_EQ(s3.num_blocks, s1.num_blocks + 10);
    rect_free(eleventh);
    for (rect_node* n : nodes) rect_free(n);
    PYX_rect_exit();
    mem_stats s4;
    mem_get_stats(&s4);
    EXPECT_EQ(s4.num_blocks, s0.num_blocks);
}

// Allocations still granted; it drops below zero on refusals, which keeps later ones refused.
int allowed = 0;
void* limited_malloc(size_t n) {
    return allowed-- > 0 ? std::malloc(n) : nullptr;
}
void* limited_realloc(void* p, size_t n) {
    return std::realloc(p, n);
}
void limited_free(void* p) {
    std::free(p);
}

TEST_F(RectTest, OutOfNodes) {
    // Nodes left in the pool would satisfy requests without reaching the limited allocator.
    PYX_rect_exit();
    mem_register_func(limited_malloc, limited_realloc, limited_free);
    allowed = 2;
    rect a{0, 0, 9, 9}, b{3, 3, 5, 5};
    EXPECT_EQ(rect_clip(&a, &b), nullptr); // needs 4, only 2 exist
    EXPECT_EQ(PYX_rect_free_count(), 2);   // both given back

    rect_node* list = rect_malloc();
    list->r = a;
    list->next = nullptr;
    rect_clip_list(&list, &b); // the node itself is recycled, then one more
    // One spare node plus the recycled one hold the top and bottom pieces; the left and right ones
    // are dropped.
    EXPECT_EQ(to_vector(list), (std::vector<rect>{{0, 0, 9, 2}, {0, 6, 9, 9}}));
    free_list(list);
    PYX_rect_exit();
    EXPECT_EQ(rect_malloc(), nullptr);
}

} // namespace
