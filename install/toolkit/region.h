// region: the polygon record of the toolkit's regions.
//
// A region is a named polygonal hot area of a managed window. This module
// holds the record and its geometry (vertices, bounding box, the point test);
// the per-window region lists, the calls that build regions and the mouse
// event machine are part of the window module (window_region.cpp).
//
// Index
//   record .............. Region, RegionFunc
//   vertices ............ allocateRegion, regionAddPoint, regionSetBound, regionScale
//   point test .......... pointInRegion
//   release ............. regionDelete
//   naming and data ..... regionAddName, regionGetName, regionGetUserData,
//                         regionSetUserData, regionSetFlag, regionGetFlag
//
// Geometry. Vertices are window pixels. The vertex array always ends with a
// copy of the first vertex, so the last edge closes the polygon. A point is
// inside when the polygon winds around it exactly once (either way): a
// point that a self-overlapping outline encloses twice counts as outside.
// On the outline itself the test is half-open: for a rectangle the left
// and top edges belong to it, the right and bottom edges do not, and a
// vertex lying on the point's row is counted on one side only, so a point
// level with a vertex is judged like any other.
//
// Results: 1 for success and 0 for failure unless stated. Every routine but
// pointInRegion, regionSetBound, regionScale and the flag calls writes a
// debug line when given a null region and does nothing else.
#pragma once

#include <cstdint>

struct Region;
// A region's callback: func(region, arg, event) with one of the EVENT_*
// codes of window.h.
typedef void (*RegionFunc)(Region* region, int arg, int event);

constexpr int REGION_NAME_LEN = 32;            // name buffer, terminator included
constexpr int REGION_BOUND_UNSET = 2147483647; // |bound| until regionSetBound
constexpr int REGION_MAX_SIZE_HINT = 1 << 16;  // allocateRegion caps its room at this

struct RegionPoint {
    int x, y;
};

struct Region {
    char name[REGION_NAME_LEN]; // at most 31 characters; compared ignoring case
    RegionPoint* points;        // numPoints vertices and the closing copy; owned
    int minX, minY, maxX, maxY; // bounding box, inclusive
    int centerX, centerY;       // mean of the vertices
    int numPoints;              // vertices, the closing copy not counted
    int maxPoints;              // room in points, the closing copy included
    void* procs;                // procedure context, null for none
    void *pressProc, *releaseProc, *onProc, *offProc, *rightPressProc, *rightReleaseProc;
    uint32_t holdUntil; // get_time after which a held button counts as a hold
    int inside;         // 1 while the mouse is inside
    int lastButtons;    // mouse button word seen at the previous check
    int entered;        // 1 from the check that saw the mouse come in until the enter event
    int ignoreUntilUp;  // the mouse came in with a button down: nothing until all are up
    int flags;          // ORed by regionSetFlag; not interpreted by the toolkit
    RegionFunc leftFunc, rightFunc;
    int leftArg, rightArg;
    int userData;
};

// A new zeroed region with room for n vertices and the closing copy (none
// for n <= 0; more than REGION_MAX_SIZE_HINT is taken as that, the array
// grows as vertices come anyway). The bounding box spans every point until
// regionSetBound.
Region* allocateRegion(int n);
// Appends a vertex and keeps the closing copy of the first one behind it.
void regionAddPoint(Region* region, int x, int y);
// Bounding box and centre from the vertices (nothing without vertices).
void regionSetBound(Region* region);
// Multiplies every vertex by newW / oldW and newH / oldH (integer
// arithmetic, as resizing a window does) and sets the bounds again. Nothing
// for a size of 0 or less.
void regionScale(Region* region, int newW, int oldW, int newH, int oldH);
// 1 when (x, y) lies inside the polygon (see Geometry above), else 0; 0 for
// a null region or one without vertices.
int pointInRegion(const Region* region, int x, int y);
// Releases the vertices and the record.
void regionDelete(Region* region);
// Copies at most 31 characters; a null name empties it.
void regionAddName(Region* region, const char* name);
// The name, or "<null>" for a null region.
const char* regionGetName(Region* region);
int regionGetUserData(Region* region); // 0 for a null region
void regionSetUserData(Region* region, int data);
void regionSetFlag(Region* region, int flag); // flags |= flag
int regionGetFlag(Region* region);            // 0 for a null region
