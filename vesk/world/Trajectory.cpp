// The ballistic flights: the launch angles of a speed that reach a point are
// the roots of the flight's equation; each is checked along a few points of
// its arc, through its apex when it falls before it arrives.
#include "vesk/world/Trajectory.h"

#include <cmath>
#include <utility>

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/entities/Entity.h"
#include "vesk/physics/Clip.h"
#include "vesk/world/WorldCVars.h"

namespace {

// Finds a launch direction that carries a projectile to a point and tests whether the way there is
// clear. PredictTrajectory writes the straight direction first, answers the overlapping and
// straight-line cases at once, and otherwise solves for up to two launch angles. Each angle,
// lowest first, goes to TestTrajectory, which replaces the arc by a few chords and traces the clip
// model along them. The first arc that passes supplies aimDir. The debug drawing has no effect on
// the answer.
void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime = 0,
	bool depthTest = false) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(color, start, end, lifetime, depthTest);
	}
}

void DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org, int lifetime) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugBounds(color, bounds, org, lifetime);
	}
}

// The unit direction from one point to another.
kaVec3 DirectionTo(const kaVec3 &from, const kaVec3 &to) {
	kaVec3 dir = to - from;
	dir.Normalize();
	return dir;
}

// The point of the arc t seconds into a flight of the time.
kaVec3 ArcPoint(const kaVec3 &start, const kaVec3 &end, float zVel, float gravity, float time, float t) {
	// The horizontal part is linear in t, so t equal to time lands on end's x and y; z follows
	// only from zVel and gravity. The time must not be zero.
	const float f = t / time;
	kaVec3 p;
	p.x = start.x + (end.x - start.x) * f;
	p.y = start.y + (end.y - start.y) * f;
	p.z = start.z + zVel * t + 0.5f * gravity * t * t;
	return p;
}

}  // namespace

bool TestTrajectory(const kaVec3 &start, const kaVec3 &end, float zVel, float gravity, float time,
	float max_height, const kaClipModel *clip, int clipmask, const kaEntity *ignore, const kaEntity *targetEntity,
	int drawtime) {
	kaVec3 points[5];
	int numPoints = 0;
	points[numPoints++] = start;
	// without gravity there is no apex: the flight is checked as a line
	const float fall = gravity != 0.0f ? std::sqrt((start.z - 0.5f * gravity * (zVel / gravity) * (zVel / gravity) -
													  end.z) / (-0.5f * gravity))
									   : time;
	// The root above is the time needed to drop from the apex to end.z, so time - fall is the
	// moment of the apex. With equal heights, zVel 400, gravity -800 and time 1, the apex is 100
	// up, fall is 0.5, and the samples at 0.25, 0.5 and 0.75 seconds lie 75, 100 and 75 up. If the
	// apex lies before the launch, fall exceeds time and one midpoint is enough.
	if (gravity != 0.0f && fall < time) {
		points[numPoints++] = ArcPoint(start, end, zVel, gravity, time, (time - fall) * 0.5f);
		points[numPoints++] = ArcPoint(start, end, zVel, gravity, time, time - fall);
		points[numPoints++] = ArcPoint(start, end, zVel, gravity, time, time - fall * 0.5f);
	} else {
		points[numPoints++] = ArcPoint(start, end, zVel, gravity, time, time * 0.5f);
	}
	points[numPoints++] = end;

	if (drawtime) {
		for (int i = 0; i < numPoints - 1; i++) {
			DebugLine(colorRed, points[i], points[i + 1], drawtime, true);
		}
	}
	// Here max_height is an absolute z, to which the caller has already added the launch height.
	// The end point is left out of the check.
	for (int i = 0; i < numPoints - 1; i++) {
		if (points[i].z > max_height) {
			return false;
		}
	}

	trace_t trace;
	bool result = true;
	trace.endPos = end;
	for (int i = 0; i < numPoints - 1; i++) {
		gameLocal.clip.Translation(trace, points[i], points[i + 1], clip, mat3_identity, clipmask, ignore);
		// The first hit decides: striking targetEntity counts as arriving, anything else blocks
		// the arc, and later chords are not traced.
		if (trace.fraction < 1.0f) {
			result = gameLocal.GetTraceEntity(trace) == targetEntity;
			break;
		}
	}
	if (drawtime) {
		const kaBounds bounds = clip ? clip->GetBounds().Expand(1.0f) : kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1));
		DebugBounds(result ? colorGreen : colorYellow, bounds, trace.endPos, drawtime);
	}
	return result;
}

bool PredictTrajectory(const kaVec3 &firePos, const kaVec3 &target, float projectileSpeed,
	const kaVec3 &projGravity, const kaClipModel *clip, int clipmask, float max_height, const kaEntity *ignore,
	const kaEntity *targetEntity, int drawtime, kaVec3 &aimDir) {
	aimDir = DirectionTo(firePos, target);
	// starting inside the target: straight at it
	if (clip && targetEntity &&
		targetEntity->GetPhysics()->GetAbsBounds().IntersectsBounds(clip->GetBounds().Translate(firePos))) {
		return true;
	}

	// Without speed or gravity there is no arc to solve, so one straight trace decides and
	// max_height plays no part.
	if (projectileSpeed <= 0.0f || projGravity == vec3_origin) {
		trace_t trace;
		gameLocal.clip.Translation(trace, firePos, target, clip, mat3_identity, clipmask, ignore);
		const bool reached = trace.fraction >= 1.0f || gameLocal.GetTraceEntity(trace) == targetEntity;
		if (drawtime) {
			DebugLine(colorRed, firePos, target, drawtime, true);
			DebugBounds(reached ? colorGreen : colorYellow, kaBounds(kaVec3(-1, -1, -1), kaVec3(1, 1, 1)),
				trace.endPos, drawtime);
		}
		return reached;
	}

	// the launch angles of a speed that reach a point x away and y up
	kaVec3 flat = target - firePos;
	flat.z = 0.0f;
	const float x = flat.Length();
	const float y = target.z - firePos.z;
	const float v = projectileSpeed;
	const float g = projGravity.z;
	// With s = 1 / t², the flight equation becomes C·s² + D·s + g² = 0, and F is its discriminant.
	// For x 400, y 0, v 800 and g -800, the roots are about 3.73 and 0.27, giving launch angles of
	// 15 and 75 degrees and flights of about 0.52 and 1.93 seconds.
	const float C = 4.0f * (x * x + y * y);
	const float D = -4.0f * (v * v + g * y);
	const float F = D * D - 4.0f * g * g * C;
	float angles[2];
	float times[2];
	int numSolutions = 0;
	// A negative F means the speed cannot reach the point. C is zero only when the target is at
	// firePos, and would divide by zero below.
	if (F > 0.0f && C != 0.0f) {
		const float roots[2] = { (-D + std::sqrt(F)) / (2.0f * C), (-D - std::sqrt(F)) / (2.0f * C) };
		for (float s : roots) {
			if (s > 0.0f) {
				const float angle = kaMath::AngleNormalize180(std::atan2(y - g / (2.0f * s), x) * kaMath::M_RAD2DEG);
				angles[numSolutions] = angle;
				times[numSolutions] = x / (std::cos(angle * kaMath::M_DEG2RAD) * v);
				numSolutions++;
			}
		}
	}
	// The larger root is the shorter flight, which is the lower angle under downward gravity but
	// the higher one under upward gravity.
	if (numSolutions == 2 && angles[1] < angles[0]) {
		std::swap(angles[0], angles[1]);
		std::swap(times[0], times[1]);
	}

	flat.Normalize();
	for (int i = 0; i < numSolutions; i++) {
		const float rad = angles[i] * kaMath::M_DEG2RAD;
		kaVec3 dir = flat * std::cos(rad);
		dir.z = std::sin(rad);
		const float zVel = v * std::sin(rad);
		// Steps the flight in hundredths of its time for display; the arc drawn is an
		// approximation, separate from the chords that are tested.
		if (ai_debugTrajectory.GetBool()) {
			const float t = times[i] / 100.0f;
			kaVec3 velocity = dir * v;
			kaVec3 lastPos = firePos;
			for (int j = 1; j < 100; j++) {
				const kaVec3 pos = lastPos + velocity * t;
				DebugLine(colorCyan, lastPos, pos, drawtime);
				velocity += projGravity * t;
				lastPos = pos;
			}
		}
		if (TestTrajectory(firePos, target, zVel, g, times[i], firePos.z + max_height, clip, clipmask, ignore,
				targetEntity, drawtime)) {
			aimDir = dir;
			return true;
		}
	}
	return false;
}
