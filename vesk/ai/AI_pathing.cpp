// Questions about movement that move nothing: where an entity sliding and
// stepping under gravity ends up, and in which direction to launch a
// projectile so that it reaches a point.
#include <cmath>
#include <utility>

#include "framework/ContentsFlags.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/world/WorldSpawn.h"

namespace {

const int MAX_FRAME_SLIDE = 5;
const int MAX_STEP_ATTEMPTS = 3;
const float OVERCLIP = 1.001f;
const float STEP_MARGIN = 0.1f;
const float DEFAULT_STEP_HEIGHT = 14.0f;
const float DEFAULT_FLOOR_COS = 0.7f;
const int PATH_CONTENTS = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;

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

// Slides the vector along the plane of the normal, pushed off it a little.
void ClipToPlane(kaVec3 &v, const kaVec3 &n) {
	float x = v * n;
	x = x >= 0.0f ? x / OVERCLIP : x * OVERCLIP;
	v -= n * x;
}

kaEntity *ContactEntity(const trace_t &trace) {
	const int num = trace.contact.entityNum;
	return num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
}

// One traced move: the navigation data stops it at the areas the events ask
// about and at the world, the clip world at entities.
bool PathTrace(const kaEntity *ent, const kaAAS *aas, const kaVec3 &start, const kaVec3 &end, int stopEvent,
	pathTrace_s &trace, predictedPath_s &path) {
	trace = pathTrace_s{};
	const kaClipModel *clip = ent->GetPhysics()->GetClipModel();
	const kaMat3 &axis = ent->GetPhysics()->GetAxis();
	trace_t clipTrace;
	if (aas && aas->GetSettings()) {
		aasTrace_s aasTrace;
		aasTrace.getOutOfSolid = true;
		if (stopEvent & PREDICT_STOP_LEDGE) {
			aasTrace.flags |= AREA_LEDGE;
		}
		if (stopEvent & PREDICT_STOP_OBSTACLE) {
			aasTrace.travelFlags |= TRAVEL_INVALID;
		}
		aas->Trace(aasTrace, start, end);
		gameLocal.clip.TranslationEntities(clipTrace, start, aasTrace.endpos, clip, axis, PATH_CONTENTS, ent);
		if (clipTrace.fraction >= 1.0f) {
			trace.fraction = aasTrace.fraction;
			trace.end = aasTrace.endpos;
			trace.normal = aas->GetPlane(aasTrace.planeNum).Normal();
			trace.blockingEntity = gameLocal.world;
			if (aasTrace.fraction < 1.0f) {
				int event = 0;
				if ((stopEvent & PREDICT_STOP_LEDGE) && (aas->AreaFlags(aasTrace.blockingAreaNum) & AREA_LEDGE)) {
					event = PREDICT_STOP_LEDGE;
				} else if ((stopEvent & PREDICT_STOP_OBSTACLE) &&
						   (aas->AreaTravelFlags(aasTrace.blockingAreaNum) & TRAVEL_INVALID)) {
					event = PREDICT_STOP_OBSTACLE;
				}
				if (event) {
					path.finalPos = trace.end;
					path.finalNormal = trace.normal;
					path.blockingEntity = const_cast<kaEntity *>(trace.blockingEntity);
					path.finalEvent = event;
					if (ai_debugMove.GetBool()) {
						DebugLine(colorRed, start, aasTrace.endpos);
					}
					return true;
				}
			}
		} else {
			trace.fraction = clipTrace.fraction;
			trace.end = clipTrace.endPos;
			trace.normal = clipTrace.contact.normal;
			trace.blockingEntity = ContactEntity(clipTrace);
		}
	} else {
		gameLocal.clip.Translation(clipTrace, start, end, clip, axis, PATH_CONTENTS, ent);
		trace.fraction = clipTrace.fraction;
		trace.end = clipTrace.endPos;
		trace.normal = clipTrace.contact.normal;
		trace.blockingEntity = ContactEntity(clipTrace);
	}
	if (trace.fraction >= 1.0f) {
		trace.blockingEntity = nullptr;
	}
	return false;
}

void StopAt(predictedPath_s &path, const kaVec3 &pos, int event) {
	path.finalPos = pos;
	path.finalEvent = event;
}

// The unit direction from one point to another.
kaVec3 DirectionTo(const kaVec3 &from, const kaVec3 &to) {
	kaVec3 dir = to - from;
	dir.Normalize();
	return dir;
}

// The point of the arc t seconds into a flight of the time.
kaVec3 ArcPoint(const kaVec3 &start, const kaVec3 &end, float zVel, float gravity, float time, float t) {
	const float f = t / time;
	kaVec3 p;
	p.x = start.x + (end.x - start.x) * f;
	p.y = start.y + (end.y - start.y) * f;
	p.z = start.z + zVel * t + 0.5f * gravity * t * t;
	return p;
}

}  // namespace

bool kaAI::PredictPath(const kaEntity *ent, const kaAAS *aas, const kaVec3 &start, const kaVec3 &velocity,
	int totalTime, int frameTime, int stopEvent, predictedPath_s &path) {
	kaVec3 gravity = DEFAULT_GRAVITY_VEC3;
	kaVec3 gravityDir(0, 0, -1);
	kaVec3 invGravityDir(0, 0, 1);
	float maxStepHeight = DEFAULT_STEP_HEIGHT;
	float minFloorCos = DEFAULT_FLOOR_COS;
	if (aas && aas->GetSettings()) {
		const kaAASSettings *settings = aas->GetSettings();
		gravity = settings->gravity;
		gravityDir = settings->gravityDir;
		invGravityDir = settings->invGravityDir;
		maxStepHeight = settings->maxStepHeight;
		minFloorCos = settings->minFloorCos;
	}

	path.finalPos = start;
	path.finalVelocity = velocity;
	path.finalNormal.Zero();
	path.finalTime = 0;
	path.finalEvent = 0;
	path.blockingEntity = nullptr;

	kaVec3 curStart = start;
	kaVec3 curVelocity = velocity;
	// a frame length of zero or less simulates nothing
	const int numFrames = frameTime > 0 ? (totalTime + frameTime - 1) / frameTime : 0;
	pathTrace_s trace{};
	pathTrace_s blockedTrace{};  // the unstepped attempt stopped by a wall
	kaVec3 lastEnd = start;
	kaVec3 stepUp(0, 0, 0);
	for (int i = 0; i < numFrames; i++) {
		const int curFrameTime = i == numFrames - 1 ? totalTime - i * frameTime : frameTime;
		kaVec3 delta = curVelocity * float(curFrameTime) * 0.001f;
		path.finalVelocity = curVelocity;
		path.finalTime = i * frameTime;

		int slide = 0;
		for (; slide < MAX_FRAME_SLIDE; slide++) {
			const kaVec3 lineStart = curStart;
			for (int step = 0; step < MAX_STEP_ATTEMPTS; step++) {
				if (PathTrace(ent, aas, curStart, curStart + delta, stopEvent, trace, path)) {
					return true;
				}
				if (step) {
					// set down after the step up, by the height actually climbed
					const kaVec3 tmpStart = trace.end;
					if (PathTrace(ent, aas, tmpStart, tmpStart - stepUp, stopEvent, trace, path)) {
						return true;
					}
					const bool noFarther =
						(lastEnd - start).LengthSqr() > (trace.end - start).LengthSqr() - STEP_MARGIN;
					if (noFarther || trace.normal * invGravityDir < minFloorCos) {
						if (stopEvent & PREDICT_STOP_BLOCKED) {
							StopAt(path, lastEnd, PREDICT_STOP_BLOCKED);
							if (ai_debugMove.GetBool()) {
								DebugLine(colorRed, lineStart, lastEnd);
							}
							return true;
						}
						// slide along the wall that stopped the unstepped attempt
						trace = blockedTrace;
						curStart = lastEnd;
						break;
					}
				}
				path.finalNormal = trace.normal;
				path.blockingEntity = const_cast<kaEntity *>(trace.blockingEntity);
				if (trace.fraction >= 1.0f || trace.normal * invGravityDir > minFloorCos) {
					curStart = trace.end;
					break;
				}
				lastEnd = trace.end;
				blockedTrace = trace;
				stepUp = invGravityDir * maxStepHeight;
				if (PathTrace(ent, aas, curStart, curStart + stepUp, stopEvent, trace, path)) {
					return true;
				}
				stepUp *= trace.fraction;
				curStart = trace.end;
			}
			if (ai_debugMove.GetBool()) {
				DebugLine(colorRed, lineStart, curStart);
			}
			if (trace.fraction >= 1.0f) {
				break;
			}
			ClipToPlane(delta, trace.normal);
			ClipToPlane(curVelocity, trace.normal);
			if (stopEvent & PREDICT_STOP_BLOCKED) {
				// turned backward by the slide
				const kaVec3 flatNow = curVelocity - gravityDir * (curVelocity * gravityDir);
				const kaVec3 flatGiven = velocity - gravityDir * (velocity * gravityDir);
				if (flatNow * flatGiven < 0.0f) {
					StopAt(path, curStart, PREDICT_STOP_BLOCKED);
					return true;
				}
			}
		}
		if (slide >= MAX_FRAME_SLIDE && (stopEvent & PREDICT_STOP_BLOCKED)) {
			StopAt(path, curStart, PREDICT_STOP_BLOCKED);
			return true;
		}
		curVelocity += gravity * float(frameTime) * 0.001f;
	}
	path.finalTime = totalTime;
	path.finalVelocity = curVelocity;
	path.finalPos = curStart;
	path.finalEvent = 0;
	return false;
}

bool kaAI::TestTrajectory(const kaVec3 &start, const kaVec3 &end, float zVel, float gravity, float time,
	float max_height, const kaClipModel *clip, int clipmask, const kaEntity *ignore, const kaEntity *targetEntity,
	int drawtime) {
	kaVec3 points[5];
	int numPoints = 0;
	points[numPoints++] = start;
	// without gravity there is no apex: the flight is checked as a line
	const float fall = gravity != 0.0f ? std::sqrt((start.z - 0.5f * gravity * (zVel / gravity) * (zVel / gravity) -
													  end.z) / (-0.5f * gravity))
									   : time;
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

bool kaAI::PredictTrajectory(const kaVec3 &firePos, const kaVec3 &target, float projectileSpeed,
	const kaVec3 &projGravity, const kaClipModel *clip, int clipmask, float max_height, const kaEntity *ignore,
	const kaEntity *targetEntity, int drawtime, kaVec3 &aimDir) {
	aimDir = DirectionTo(firePos, target);
	// starting inside the target: straight at it
	if (clip && targetEntity &&
		targetEntity->GetPhysics()->GetAbsBounds().IntersectsBounds(clip->GetBounds().Translate(firePos))) {
		return true;
	}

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
	const float C = 4.0f * (x * x + y * y);
	const float D = -4.0f * (v * v + g * y);
	const float F = D * D - 4.0f * g * g * C;
	float angles[2];
	float times[2];
	int numSolutions = 0;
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
