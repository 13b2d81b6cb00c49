// Ballistic flights that move nothing: the direction to launch a thrown or
// fired thing at a speed so that it reaches a point, and whether one arc of
// it is clear. The monsters aim by it, and the phantom objects throw by it.
#pragma once

#include "kalib/math/Vector.h"

class kaClipModel;
class kaEntity;

// The launch direction at the speed under the gravity that reaches the
// target without rising more than max_height above firePos, the lower arc
// first; a straight line without speed or gravity. False (aimDir the plain
// direction) when no arc is clear but of targetEntity. A drawtime draws the
// tested arcs for that many milliseconds.
bool PredictTrajectory(const kaVec3 &firePos, const kaVec3 &target, float projectileSpeed, const kaVec3 &projGravity,
	const kaClipModel *clip, int clipmask, float max_height, const kaEntity *ignore, const kaEntity *targetEntity,
	int drawtime, kaVec3 &aimDir);
// Whether the arc of the vertical speed and flight time from start to end
// stays below max_height and meets nothing but targetEntity.
bool TestTrajectory(const kaVec3 &start, const kaVec3 &end, float zVel, float gravity, float time, float max_height,
	const kaClipModel *clip, int clipmask, const kaEntity *ignore, const kaEntity *targetEntity, int drawtime);
