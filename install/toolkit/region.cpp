// region: the polygon record of the toolkit's regions (see region.h).
//
// Index
//   helpers ............. allocation, names
//   vertices ............ allocateRegion, regionAddPoint, regionSetBound, regionScale
//   point test .......... quadrant, pointInRegion
//   naming and data ..... regionDelete .. regionGetFlag
//
// Decisions:
// - The point test walks the edges and adds up the quarter turns the
//   outline makes around the point (a vertex's quadrant: 0 right and below,
//   1 left or level and below, 2 left or level and above or level, 3 right
//   and above or level, in screen rows). An edge that jumps two quadrants
//   is settled by where it crosses the point's row. That crossing is
//   compared exactly, in integers wide enough for any two int coordinates
//   (the crossing as a fraction, cross-multiplied), not in floating point:
//   a point lying exactly on a slanted edge is then judged the same way
//   (crossing at or left of the point) whatever the edge's slope, where a
//   rounded quotient could put it on either side.
// - allocateRegion caps its size hint at REGION_MAX_SIZE_HINT vertices; a
//   hint is only the first room, and the array grows by one vertex at a
//   time when more come.
// - The centre is summed in 64 bits, so large coordinates cannot overflow.
// - regionScale works in 64 bits and leaves a region alone when either old
//   size is 0 or less.
#include "install/toolkit/region.h"

#include "install/instutil.h"
#include "install/memdbg.h"

#include <cstring>

namespace {

constexpr const char* kModule = "region";

RegionPoint* newPoints(int count) {
    return static_cast<RegionPoint*>(
        mycalloc(size_t(count), sizeof(RegionPoint), kModule, __LINE__));
}

// Quadrant of vertex v around the point (x, y); rows grow downwards, so
// "above" is a smaller y.
int quadrant(const RegionPoint& v, int x, int y) {
    if (v.y > y) return v.x > x ? 0 : 1;
    return v.x > x ? 3 : 2;
}

// Whether x >= the column where the edge a -> b crosses row y. Only asked
// for edges that jump two quadrants, so a.y != b.y.
bool atOrRightOfCrossing(const RegionPoint& a, const RegionPoint& b, int x, int y) {
    // crossing = b.x + (a.x - b.x) * (y - b.y) / (a.y - b.y)
    __int128 dx = __int128(a.x) - b.x, dy = __int128(a.y) - b.y;
    __int128 lhs = (__int128(x) - b.x) * dy, rhs = dx * (__int128(y) - b.y);
    return dy > 0 ? lhs >= rhs : lhs <= rhs;
}

} // namespace

// ---- vertices -----------------------------------------------------------------

Region* allocateRegion(int n) {
    auto* r = static_cast<Region*>(mycalloc(1, sizeof(Region), kModule, __LINE__));
    if (n > REGION_MAX_SIZE_HINT) n = REGION_MAX_SIZE_HINT;
    if (n > 0) {
        r->points = newPoints(n + 1);
        r->maxPoints = n + 1;
    }
    r->minX = r->minY = -REGION_BOUND_UNSET;
    r->maxX = r->maxY = REGION_BOUND_UNSET;
    return r;
}

void regionAddPoint(Region* region, int x, int y) {
    if (!region) {
        instDebugPrintf("regionAddPoint(): null region ptr\n");
        return;
    }
    if (!region->points) {
        region->points = newPoints(2);
        region->maxPoints = 2;
        region->numPoints = 0;
    } else if (region->maxPoints - 1 <= region->numPoints) {
        region->points = static_cast<RegionPoint*>(
            myrealloc(region->points, sizeof(RegionPoint) * size_t(region->maxPoints + 1), kModule,
                      __LINE__));
        region->maxPoints++;
    }
    region->points[region->numPoints++] = {x, y};
    region->points[region->numPoints] = region->points[0];
}

void regionSetBound(Region* region) {
    if (!region || region->numPoints <= 0) return;
    int minX = REGION_BOUND_UNSET, minY = REGION_BOUND_UNSET;
    int maxX = -REGION_BOUND_UNSET, maxY = -REGION_BOUND_UNSET;
    int64_t sumX = 0, sumY = 0;
    for (int i = 0; i < region->numPoints; i++) {
        const RegionPoint& p = region->points[i];
        if (p.x < minX) minX = p.x;
        if (p.x > maxX) maxX = p.x;
        if (p.y < minY) minY = p.y;
        if (p.y > maxY) maxY = p.y;
        sumX += p.x;
        sumY += p.y;
    }
    region->minX = minX;
    region->minY = minY;
    region->maxX = maxX;
    region->maxY = maxY;
    region->centerX = int(sumX / region->numPoints);
    region->centerY = int(sumY / region->numPoints);
}

void regionScale(Region* region, int newW, int oldW, int newH, int oldH) {
    if (!region || oldW <= 0 || oldH <= 0) return;
    // The closing copy is scaled with the rest, so it stays equal to the first.
    for (int i = 0; i <= region->numPoints && i < region->maxPoints; i++) {
        RegionPoint& p = region->points[i];
        p.x = int(int64_t(p.x) * newW / oldW);
        p.y = int(int64_t(p.y) * newH / oldH);
    }
    regionSetBound(region);
}

// ---- point test -------------------------------------------------------------------

int pointInRegion(const Region* region, int x, int y) {
    if (!region || !region->points || region->numPoints <= 0) return 0;
    if (x < region->minX || x > region->maxX || y < region->minY || y > region->maxY) return 0;
    int sum = 0;
    for (int i = 0; i < region->numPoints; i++) {
        const RegionPoint& a = region->points[i];
        const RegionPoint& b = region->points[i + 1];
        int d = quadrant(b, x, y) - quadrant(a, x, y);
        switch (d) {
            case -3:
                sum += 1;
                break;
            case 3:
                sum -= 1;
                break;
            case 2:
            case -2:
                sum += atOrRightOfCrossing(a, b, x, y) ? d : -d;
                break;
            default:
                sum += d;
                break; // -1, 0, 1
        }
    }
    return sum == 4 || sum == -4;
}

// ---- naming and data ------------------------------------------------------------

void regionDelete(Region* region) {
    if (!region) {
        instDebugPrintf("regionDelete(): null region ptr\n");
        return;
    }
    if (region->points) myfree(region->points, kModule, __LINE__);
    myfree(region, kModule, __LINE__);
}

void regionAddName(Region* region, const char* name) {
    if (!region) {
        instDebugPrintf("regionAddName(): null region ptr\n");
        return;
    }
    std::memset(region->name, 0, sizeof region->name);
    if (name) std::strncpy(region->name, name, REGION_NAME_LEN - 1);
}

const char* regionGetName(Region* region) {
    if (!region) {
        instDebugPrintf("regionGetName(): null region ptr\n");
        return "<null>";
    }
    return region->name;
}

int regionGetUserData(Region* region) {
    if (!region) {
        instDebugPrintf("regionGetUserData(): null region ptr\n");
        return 0;
    }
    return region->userData;
}

void regionSetUserData(Region* region, int data) {
    if (!region) {
        instDebugPrintf("regionSetUserData(): null region ptr\n");
        return;
    }
    region->userData = data;
}

void regionSetFlag(Region* region, int flag) {
    if (region) region->flags |= flag;
}

int regionGetFlag(Region* region) {
    return region ? region->flags : 0;
}
