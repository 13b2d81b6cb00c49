// Questions about movement that move nothing: where an entity sliding and
// stepping under gravity ends up (the launch directions of projectiles are
// the world's, Trajectory.cpp).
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
// Compared with squared distances, so this is in square units and not a length.
const float STEP_MARGIN = 0.1f;
const float DEFAULT_STEP_HEIGHT = 14.0f;
// Cosine of the steepest slope that counts as floor, about 45 degrees from level. This and the
// step height above apply when there are no navigation settings.
const float DEFAULT_FLOOR_COS = 0.7f;
const int PATH_CONTENTS = CONTENTS_SOLID | CONTENTS_MONSTERCLIP | CONTENTS_BODY;

void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int lifetime = 0,
	bool depthTest = false) {
	if (gameRenderWorld) {
		gameRenderWorld->DebugLine(color, start, end, lifetime, depthTest);
	}
}

// Slides the vector along the plane of the normal, pushed off it a little.
void ClipToPlane(kaVec3 &v, const kaVec3 &n) {
	// With v = (10, 0, -10) and n = (0, 0, 1), x is -10 and becomes -10.01, which leaves v.z at
	// 0.01. With v.z = 10, x shrinks to about 9.99 and v.z is again about 0.01. Either way the
	// vector points slightly away from the plane, so the next trace does not start by running into
	// it.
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
	// A true result means that an area event ended the prediction and path holds its place and
	// cause. The time and velocity in path are those PredictPath stored at the start of the frame.
	// On false, path is untouched and the caller goes by trace.
	trace = pathTrace_s{};
	const kaClipModel *clip = ent->GetPhysics()->GetClipModel();
	const kaMat3 &axis = ent->GetPhysics()->GetAxis();
	trace_t clipTrace;
	if (aas && aas->GetSettings()) {
		aasTrace_s aasTrace;
		aasTrace.getOutOfSolid = true;
		// Ledge and obstacle areas stop the navigation trace only when the caller asked for that
		// event. Otherwise the move passes through them.
		if (stopEvent & PREDICT_STOP_LEDGE) {
			aasTrace.flags |= AREA_LEDGE;
		}
		if (stopEvent & PREDICT_STOP_OBSTACLE) {
			aasTrace.travelFlags |= TRAVEL_INVALID;
		}
		aas->Trace(aasTrace, start, end);
		// Runs only as far as the navigation trace got, so an entity hit here is nearer than the
		// navigation stop and takes precedence over it, ledge events included.
		gameLocal.clip.TranslationEntities(clipTrace, start, aasTrace.endpos, clip, axis, PATH_CONTENTS, ent);
		if (clipTrace.fraction >= 1.0f) {
			trace.fraction = aasTrace.fraction;
			trace.end = aasTrace.endpos;
			trace.normal = aas->GetPlane(aasTrace.planeNum).Normal();
			trace.blockingEntity = gameLocal.world;
			if (aasTrace.fraction < 1.0f) {
				int event = 0;
				// An area that is both a ledge and an obstacle reports the ledge when both were
				// asked for.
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
		// Without navigation data the clip world stands in for both the world and the entities,
		// and ledge or obstacle events cannot occur.
		gameLocal.clip.Translation(clipTrace, start, end, clip, axis, PATH_CONTENTS, ent);
		trace.fraction = clipTrace.fraction;
		trace.end = clipTrace.endPos;
		trace.normal = clipTrace.contact.normal;
		trace.blockingEntity = ContactEntity(clipTrace);
	}
	// The navigation branch names the world as blocker before it knows whether anything was hit,
	// so a free move clears it here.
	if (trace.fraction >= 1.0f) {
		trace.blockingEntity = nullptr;
	}
	return false;
}

void StopAt(predictedPath_s &path, const kaVec3 &pos, int event) {
	path.finalPos = pos;
	path.finalEvent = event;
}

}  // namespace

// Simulates in frames: move, slide along what is hit, try to step up, then add gravity. Returns
// true when one of the asked-for stopEvent bits ended it early, with the event in path.finalEvent,
// and false when the whole time was used.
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
		// The frame count is rounded up and the last frame takes the rest. For 1000 ms in frames
		// of 300 there are four, the last one 100 ms long.
		const int curFrameTime = i == numFrames - 1 ? totalTime - i * frameTime : frameTime;
		kaVec3 delta = curVelocity * float(curFrameTime) * 0.001f;
		path.finalVelocity = curVelocity;
		// An early stop reports the start of its frame, not the moment of impact: a stop in the
		// third frame of 300 ms gives 600.
		path.finalTime = i * frameTime;

		int slide = 0;
		for (; slide < MAX_FRAME_SLIDE; slide++) {
			const kaVec3 lineStart = curStart;
			// The first attempt goes straight ahead. If something too steep stops it, the start is
			// lifted by up to the step height and the move is tried again from there, then set
			// down.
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
					// The step has to gain ground over the flat attempt, measured from the start
					// of the whole prediction. If the flat attempt ended 10 units away, the
					// stepped one needs a squared distance of at least 100.1.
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
						// Gives up the height gained, so the slide goes on from the foot of the
						// wall.
						curStart = lastEnd;
						break;
					}
				}
				path.finalNormal = trace.normal;
				path.blockingEntity = const_cast<kaEntity *>(trace.blockingEntity);
				// A free move or a hit on walkable floor is accepted as it is. Level ground gives
				// 1 here and passes, an upright wall gives 0 and leads to the step up.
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
				// A low ceiling shortens the step: with a height of 14 and a fraction of 0.5 it is
				// 7. The set-down uses the same 7, so it does not reach below the height the step
				// began at.
				stepUp *= trace.fraction;
				curStart = trace.end;
			}
			if (ai_debugMove.GetBool()) {
				DebugLine(colorRed, lineStart, curStart);
			}
			if (trace.fraction >= 1.0f) {
				break;
			}
			// Both are clipped: delta steers the next slide of this frame, curVelocity carries the
			// change into the following frames.
			ClipToPlane(delta, trace.normal);
			ClipToPlane(curVelocity, trace.normal);
			if (stopEvent & PREDICT_STOP_BLOCKED) {
				// turned backward by the slide
				const kaVec3 flatNow = curVelocity - gravityDir * (curVelocity * gravityDir);
				// Compared with the velocity given to the call, without the part along gravity, so
				// falling does not count as turning back. Given (100, 0, 0), a slide to (-5, 80,
				// 0) yields -500 and stops as blocked.
				const kaVec3 flatGiven = velocity - gravityDir * (velocity * gravityDir);
				if (flatNow * flatGiven < 0.0f) {
					StopAt(path, curStart, PREDICT_STOP_BLOCKED);
					return true;
				}
			}
		}
		// Each slide hit something, as in a tight corner. Without the blocked bit the prediction
		// simply goes on with the next frame.
		if (slide >= MAX_FRAME_SLIDE && (stopEvent & PREDICT_STOP_BLOCKED)) {
			StopAt(path, curStart, PREDICT_STOP_BLOCKED);
			return true;
		}
		// Added after the move, so the first frame travels with exactly the velocity passed in.
		curVelocity += gravity * float(frameTime) * 0.001f;
	}
	// Also reached when there were no frames at all: position and velocity are then the ones
	// passed in, while the time is still totalTime.
	path.finalTime = totalTime;
	path.finalVelocity = curVelocity;
	path.finalPos = curStart;
	path.finalEvent = 0;
	return false;
}
