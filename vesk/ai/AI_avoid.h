// Steering around the solid things near a monster's way that the navigation
// data does not know: convex outlines in the plane perpendicular to gravity,
// a tree of paths along their edges, pruned and straightened. The outline
// steps work on a given obstacle list, so that they can run without a world.
#pragma once

#include <memory>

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

// What the searches keep from one to the next: the pool of the path trees'
// nodes and the outlines of the models met, each made again only when its
// model moved, so that a crowd's searches in a tic outline each model once.
// The game owns the one its monsters use; a search without a world can have
// its own.
class kaObstacleAvoidance {
public:
	kaObstacleAvoidance();
	~kaObstacleAvoidance();
	kaObstacleAvoidance(const kaObstacleAvoidance &) = delete;
	kaObstacleAvoidance &operator=(const kaObstacleAvoidance &) = delete;

	// Frees the pool's blocks and forgets every outline (the map's end).
	void Clear();
	// The path nodes taken from the pool and not given back; none between
	// searches.
	int NodesInUse() const;

	struct state_s;
	state_s &State() { return *state; }

private:
	std::unique_ptr<state_s> state;
};

// The steps after the obstacles were gathered: moves the path's start and
// seek points out of the obstacles, grows, prunes and straightens the path
// tree, and sets the path's seek position (at the height given). start and
// seek are the points as the caller gave them. True when a path reaches the
// seek position.
bool FindPathAmongObstacles(kaObstacleAvoidance &avoidance, const obstacle_s *obstacles, int numObstacles, const kaBounds &clipBounds,
	const kaVec3 &start, const kaVec3 &seek, float height, const kaVec3 &curDir, obstaclePath_s &path);
