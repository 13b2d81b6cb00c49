// Steering around the solid things near a monster's way that the navigation
// data does not know: convex outlines in the plane perpendicular to gravity,
// a tree of paths along their edges, pruned and straightened. The outline
// steps work on a given obstacle list, so that they can run without a world.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/geometry/Winding2D.h"
#include "kalib/math/Vector.h"

class kaEntity;
struct obstaclePath_s;

const int AVOID_MAX_OBSTACLES = 256;
const int AVOID_MAX_NODES = 256;
const int AVOID_MAX_WALL_EDGES = 256;
const float AVOID_CLIP_EPSILON = 10.0f;

// One obstacle: its outline grown by the monster's box, wound clockwise seen
// from above, so that the right-hand normal of an edge points inside.
struct obstacle_s {
	kaVec2 bounds[2];
	kaWinding2D winding;
	kaEntity *entity;  // none for a wall
};
typedef obstacle_s obstacle_t;

// The first obstacle holding the point (bounds and outline), -1 when none.
int PointInsideObstacle(const obstacle_s *obstacles, int numObstacles, const kaVec2 &point);

// Moves a point that lies inside an obstacle out of it, onto the nearest
// free spot; obstacle and edgeNum name the outline it was put on (-1 when
// not moved). A point inside a wall stays where it is.
void GetPointOutsideObstacles(const obstacle_s *obstacles, int numObstacles, kaVec2 &point, int *obstacle,
	int *edgeNum);

// The steps after the obstacles were gathered: moves the path's start and
// seek points out of the obstacles, grows, prunes and straightens the path
// tree, and sets the path's seek position (at the height given). start and
// seek are the points as the caller gave them. True when a path reaches the
// seek position.
bool FindPathAmongObstacles(const obstacle_s *obstacles, int numObstacles, const kaBounds &clipBounds,
	const kaVec3 &start, const kaVec3 &seek, float height, const kaVec3 &curDir, obstaclePath_s &path);
