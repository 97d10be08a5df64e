// The region polygon record: the point test over a table of outlines
// (convex, concave, vertices level with the point, self-overlapping,
// degenerate, slanted edges, coordinates near the int range), the vertex
// array with its closing copy, bounds and centre, scaling, and null regions.
#include "install/instutil.h"
#include "install/memdbg.h"
#include "install/toolkit/region.h"
#include "lib/pyx/debug.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// A region closed as windowEndRegion closes it: the first vertex added
// again, then the bounds.
Region* outline(const std::vector<RegionPoint>& pts) {
    Region* r = allocateRegion(int(pts.size()) + 1);
    for (const auto& p : pts) regionAddPoint(r, p.x, p.y);
    if (!pts.empty()) {
        regionAddPoint(r, pts[0].x, pts[0].y);
        regionSetBound(r);
    }
    return r;
}

struct Case {
    const char* what;
    std::vector<RegionPoint> polygon;
    std::vector<RegionPoint> in, out;
};

TEST(RegionGeometry, PointInPolygonTable) {
    const int big = 2000000000;
    const Case cases[] = {
        {"square: left and top edges belong to it, right and bottom do not",
         {{0, 0}, {10, 0}, {10, 10}, {0, 10}},
         {{5, 5}, {0, 0}, {0, 5}, {5, 0}, {9, 9}, {0, 9}},
         {{11, 5}, {10, 5}, {5, 10}, {10, 10}, {-1, 5}, {5, -1}, {10, 0}, {0, 10}}},
        {"the same square wound the other way",
         {{0, 0}, {0, 10}, {10, 10}, {10, 0}},
         {{5, 5}, {0, 0}, {9, 9}},
         {{10, 5}, {5, 10}, {11, 5}}},
        {"concave U: the notch is outside, the arms and the bar inside",
         {{0, 0}, {30, 0}, {30, 30}, {20, 30}, {20, 10}, {10, 10}, {10, 30}, {0, 30}},
         {{5, 20}, {25, 20}, {15, 5}, {15, 9}, {20, 20}, {9, 29}},
         {{15, 20}, {15, 10}, {10, 20}, {15, 29}, {31, 20}}},
        {"diamond: the point's row runs through two vertices",
         {{10, 0}, {20, 10}, {10, 20}, {0, 10}},
         {{10, 10}, {5, 10}, {15, 10}, {1, 10}, {10, 1}},
         {{-5, 10}, {25, 10}, {21, 10}, {2, 2}, {18, 18}}},
        {"reflex vertex on the point's row",
         {{0, 0}, {20, 0}, {10, 10}, {20, 20}, {0, 20}},
         {{5, 10}, {9, 10}, {14, 5}, {14, 15}},
         {{12, 10}, {15, 10}, {19, 10}, {25, 10}}},
        {"triangle with its tip on the point's row",
         {{0, 0}, {20, 10}, {0, 20}},
         {{5, 10}, {19, 10}, {1, 1}},
         {{20, 10}, {25, 10}, {15, 2}}},
        {"self-overlapping star: the middle is wound twice and counts as outside",
         {{50, 0}, {79, 90}, {2, 34}, {97, 34}, {20, 90}},
         {{50, 15}, {85, 40}, {15, 40}},
         {{50, 50}, {0, 0}}},
        {"near the int range: no overflow",
         {{-big, -big}, {big, -big}, {big, big}, {-big, big}},
         {{0, 0}, {-big, -big}, {big - 1, big - 1}, {INT_MIN + 200000000, 0}},
         {{big, 0}, {INT_MAX, 0}, {INT_MIN, INT_MIN}}},
        {"slanted near the int range",
         {{-big, -big}, {big, big}, {-big, big}},
         {{-big + 1, 0}, {0, 1}},
         {{0, -1}, {big - 1, 0}}},
        {"single vertex", {{5, 5}}, {}, {{5, 5}, {4, 4}}},
        {"line", {{0, 0}, {10, 10}}, {}, {{5, 5}, {0, 0}, {10, 10}}},
        {"collinear", {{0, 0}, {10, 0}, {20, 0}}, {}, {{5, 0}, {10, 0}, {15, 0}}},
        {"no vertices", {}, {}, {{0, 0}}},
    };
    for (const Case& c : cases) {
        Region* r = outline(c.polygon);
        for (const auto& p : c.in)
            EXPECT_EQ(pointInRegion(r, p.x, p.y), 1)
                << c.what << ": (" << p.x << ", " << p.y << ")";
        for (const auto& p : c.out)
            EXPECT_EQ(pointInRegion(r, p.x, p.y), 0)
                << c.what << ": (" << p.x << ", " << p.y << ")";
        regionDelete(r);
    }
    EXPECT_EQ(pointInRegion(nullptr, 0, 0), 0);
}

// Every point exactly on a slanted edge is judged alike: the long edge of
// these triangles never belongs to them and the pixel just left of it
// always does. (Worked out as a rounded quotient, the crossing of the edge
// (14, 0)-(0, 50) at row 25 comes out a hair right of 7, which would put
// (7, 25) inside while every other point of the edge is outside.)
TEST(RegionGeometry, PointsOnASlantedEdgeAreJudgedAlike) {
    const RegionPoint sizes[] = {{14, 50}, {28, 50}, {36, 28}, {30, 58}, {7, 21}, {999, 2997}};
    for (RegionPoint s : sizes) {
        Region* r = outline({{0, 0}, {s.x, 0}, {0, s.y}});
        int onEdge = 0;
        for (int y = 1; y < s.y; y++) {
            if ((s.x * (s.y - y)) % s.y) continue; // the edge crosses the row between pixels
            int x = s.x * (s.y - y) / s.y;
            onEdge++;
            EXPECT_EQ(pointInRegion(r, x, y), 0)
                << s.x << "x" << s.y << ": on the edge at (" << x << ", " << y << ")";
            EXPECT_EQ(pointInRegion(r, x - 1, y), 1) << s.x << "x" << s.y << ": beside it";
        }
        EXPECT_GT(onEdge, 0);
        regionDelete(r);
    }
}

TEST(RegionGeometry, VerticesKeepTheirClosingCopyBoundsAndCentre) {
    int32_t start = get_current_memory();
    Region* r = allocateRegion(0);
    EXPECT_EQ(r->points, nullptr);
    EXPECT_EQ(r->minX, -2147483647);
    EXPECT_EQ(r->maxY, 2147483647);
    EXPECT_EQ(pointInRegion(r, 0, 0), 0) << "no vertices";
    regionAddPoint(r, 0, 0);
    EXPECT_EQ(r->maxPoints, 2);
    for (RegionPoint p : {RegionPoint{10, 0}, RegionPoint{10, 10}, RegionPoint{0, 10}}) {
        regionAddPoint(r, p.x, p.y);
        EXPECT_EQ(r->points[r->numPoints].x, 0) << "the closing copy follows the last vertex";
        EXPECT_EQ(r->points[r->numPoints].y, 0);
        EXPECT_EQ(r->maxPoints, r->numPoints + 1);
    }
    regionAddPoint(r, 0, 0); // closed as windowEndRegion closes it
    regionSetBound(r);
    EXPECT_EQ(r->numPoints, 5);
    EXPECT_EQ(r->minX, 0);
    EXPECT_EQ(r->maxX, 10);
    EXPECT_EQ(r->minY, 0);
    EXPECT_EQ(r->maxY, 10);
    EXPECT_EQ(r->centerX, 4) << "the first vertex counts twice";
    EXPECT_EQ(r->centerY, 4);

    regionScale(r, 30, 10, 5, 10);
    EXPECT_EQ(r->maxX, 30);
    EXPECT_EQ(r->maxY, 5);
    EXPECT_EQ(pointInRegion(r, 29, 4), 1);
    EXPECT_EQ(pointInRegion(r, 30, 4), 0);
    EXPECT_EQ(r->points[r->numPoints].x, 0) << "the closing copy is scaled too";

    regionAddName(r, "A name that is longer than thirty-one characters");
    EXPECT_STREQ(regionGetName(r), "A name that is longer than thir");
    regionSetFlag(r, 1);
    regionSetFlag(r, 4);
    EXPECT_EQ(regionGetFlag(r), 5);
    regionSetUserData(r, 77);
    EXPECT_EQ(regionGetUserData(r), 77);
    regionAddName(r, nullptr);
    EXPECT_STREQ(regionGetName(r), "");
    regionDelete(r);

    // A size hint far too big is only a first room.
    r = allocateRegion(INT_MAX);
    EXPECT_EQ(r->maxPoints, REGION_MAX_SIZE_HINT + 1);
    regionDelete(r);
    EXPECT_EQ(get_current_memory(), start);
}

TEST(RegionGeometry, NullRegionsOnlyWriteTheirDebugLines) {
    static std::string seen;
    seen.clear();
    instSetDebugFunc([](const char* t) { seen += t; });
    regionAddPoint(nullptr, 1, 2);
    regionDelete(nullptr);
    regionAddName(nullptr, "x");
    EXPECT_STREQ(regionGetName(nullptr), "<null>");
    EXPECT_EQ(regionGetUserData(nullptr), 0);
    regionSetUserData(nullptr, 3);
    regionSetBound(nullptr);
    regionSetFlag(nullptr, 1);
    EXPECT_EQ(regionGetFlag(nullptr), 0);
    instSetDebugFunc([](const char* t) { debug_printf("%s", t); });
    EXPECT_EQ(seen, "regionAddPoint(): null region ptr\n"
                    "regionDelete(): null region ptr\n"
                    "regionAddName(): null region ptr\n"
                    "regionGetName(): null region ptr\n"
                    "regionGetUserData(): null region ptr\n"
                    "regionSetUserData(): null region ptr\n");
}

} // namespace
