// The area-awareness set's debug display around the local player, driven by
// the aas_ console variables once per frame: the area under the player, the
// walk and fly routes and paths to an area, the wall edges nearby, a hiding
// place, the point pushed into the area, and a pull that steers the player
// along a path. Everything goes into the game render world's debug lines and
// text for one frame.
#include "vesk/ai/AAS_local.h"

#include <cmath>
#include <cstdlib>

#include "framework/services/RenderWorld.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/ai/AI.h"
#include "vesk/ai/AICVars.h"
#include "vesk/player/Player.h"

namespace {

// These masks go to the route and path queries. WalkPathValid refuses an area whose travelFlags
// hold a bit outside the mask.
const int WALK_TRAVEL_FLAGS = TRAVEL_WALK | TRAVEL_AIR;
const int FLY_TRAVEL_FLAGS = TRAVEL_WALK | TRAVEL_FLY | TRAVEL_AIR;
const int ANY_REACHABLE = AREA_REACHABLE_WALK | AREA_REACHABLE_FLY;
const float DEBUG_TEXT_SCALE = 0.1f;
// ShowRoute keeps no list of areas it has visited, so this count is what ends its walk if the
// links lead round in a ring.
const int MAX_ROUTE_LINKS = 100;
const int MAX_SHOWN_WALL_EDGES = 1024;
const float PULL_ARRIVAL_MARGIN = 8.0f;
const float PULL_SPEED = 100.0f;

// The last area whose description was printed: standing still prints it once.
int lastAreaNum;

// The cast is unchecked and a null player stays null, so callers test the result before using it.
kaPlayer *LocalPlayer() {
	return static_cast<kaPlayer *>(gameLocal.GetLocalPlayer());
}

// Text facing the local player's view, centred; nothing without one.
void DebugText(const char *text, const kaVec3 &origin, const kaVec4 &color) {
	const kaPlayer *player = LocalPlayer();
	if (!player) {
		return;
	}
	gameRenderWorld->DrawText(text, origin, DEBUG_TEXT_SCALE, color, player->viewAngles.ToMat3(), 1, 0);
}

}  // namespace

// The box is relative to a point, not placed in the world: the look-up takes it beside an origin,
// and ShowArea draws it at the pushed point. It reads the file, so one must be loaded.
kaBounds kaAASLocal::DefaultSearchBounds() const {
	return file->GetSettings().boundingBoxes[0];
}

// The point pushed into the reachable area found at the origin, with that area.
int kaAASLocal::PushedIntoArea(const kaVec3 &origin, int areaFlags, kaVec3 &pushed) const {
	const int areaNum = PointReachableAreaNum(origin, DefaultSearchBounds(), areaFlags);
	// The push changes its argument in place, so the copy keeps the caller's origin for comparing
	// or drawing.
	pushed = origin;
	PushPointIntoAreaNum(areaNum, pushed);
	return areaNum;
}

void kaAASLocal::Test(const kaVec3 &origin) const {
	if (!file) {
		return;
	}
	// Area 0 stands for no area, so a console variable left at 0 turns its display off. With 50
	// areas, 1 to 49 pass, while -1, 0 and 50 draw nothing.
	const auto inRange = [this](int areaNum) { return areaNum > 0 && areaNum < file->GetNumAreas(); };
	// This runs before aas_pullPlayer is read below because it may store a new goal there, which
	// then takes effect in the same frame.
	if (aas_randomPullPlayer.GetBool()) {
		RandomPullPlayer(origin);
	}
	const int pullArea = aas_pullPlayer.GetInteger();
	if (inRange(pullArea)) {
		ShowWalkPath(origin, pullArea, AreaCenter(pullArea));
		PullPlayer(origin, pullArea);
	}
	if (inRange(aas_showPath.GetInteger())) {
		ShowWalkPath(origin, aas_showPath.GetInteger(), AreaCenter(aas_showPath.GetInteger()));
	}
	if (inRange(aas_showFlyPath.GetInteger())) {
		ShowFlyPath(origin, aas_showFlyPath.GetInteger(), AreaCenter(aas_showFlyPath.GetInteger()));
	}
	if (inRange(aas_showHideArea.GetInteger())) {
		ShowHideArea(origin, aas_showHideArea.GetInteger());
	}
	if (aas_showAreas.GetBool()) {
		ShowArea(origin);
	}
	if (aas_showWallEdges.GetBool()) {
		ShowWallEdges(origin);
	}
	if (aas_showPushIntoArea.GetBool()) {
		ShowPushIntoArea(origin);
	}
}

void kaAASLocal::ShowArea(const kaVec3 &origin) const {
	kaVec3 pushed;
	const int areaNum = PushedIntoArea(origin, ANY_REACHABLE, pushed);

	if (const int goalArea = aas_goalArea.GetInteger()) {
		int travelTime = 0;
		// The query's bool result is not looked at; a link that is still null afterwards means
		// there is no next area to name or draw.
		const kaReachability *reach = nullptr;
		RouteToGoalArea(areaNum, pushed, goalArea, WALK_TRAVEL_FLAGS, travelTime, &reach);
		// The leading carriage return and the missing newline let the time, printed every frame,
		// stay on one console line.
		gameLocal.Printf("\rtt = %4d", travelTime);
		if (reach) {
			gameLocal.Printf(" to area %4d", reach->toAreaNum);
			DrawArea(reach->toAreaNum);
		}
	}

	if (areaNum != lastAreaNum) {
		const aasArea_s &area = file->GetArea(areaNum);
		gameLocal.Printf("area %d: ", areaNum);
		static const struct {
			// Chooses the field the bit is tested in, area.contents or area.flags. The two are
			// separate sets of bits, so a wrong value here would report an unrelated property.
			bool contents;
			int bit;
			const char *name;
		} names[] = {
			{false, AREA_LEDGE, "AREA_LEDGE "},
			{false, AREA_REACHABLE_WALK, "AREA_REACHABLE_WALK "},
			{false, AREA_REACHABLE_FLY, "AREA_REACHABLE_FLY "},
			{true, AREACONTENTS_CLUSTERPORTAL, "AREACONTENTS_CLUSTERPORTAL "},
			{true, AREACONTENTS_OBSTACLE, "AREACONTENTS_OBSTACLE "},
		};
		for (const auto &name : names) {
			if ((name.contents ? area.contents : area.flags) & name.bit) {
				gameLocal.Printf("%s", name.name);
			}
		}
		gameLocal.Printf("\n");
		lastAreaNum = areaNum;
	}

	if (pushed != origin) {
		gameRenderWorld->DebugBounds(colorYellow, DefaultSearchBounds(), pushed);
	}
	DrawArea(areaNum);
}

void kaAASLocal::DrawArea(int areaNum) const {
	const aasArea_s &area = file->GetArea(areaNum);
	for (int i = 0; i < area.numFaces; i++) {
		// The sign of a face index tells which side of the face the area lies on, and the
		// magnitude is the face's number: -12 draws face 12 with its arrow reversed.
		const int faceNum = file->faceIndex[area.firstFace + i];
		DrawFace(std::abs(faceNum), faceNum < 0);
	}
	for (const kaReachability *reach = area.reach; reach; reach = reach->next) {
		DrawReachability(reach);
	}
}

void kaAASLocal::DrawFace(int faceNum, bool side) const {
	const aasFace_s &face = file->faces[faceNum];
	for (int i = 0; i < face.numEdges; i++) {
		const int edgeNum = file->edgeIndex[face.firstEdge + i];
		// The sign of an edge index is dropped, so an arrow runs in the edge's stored vertex
		// order, whichever way this face goes round it. Only floor faces get arrows.
		DrawEdge(std::abs(edgeNum), (face.flags & FACE_FLOOR) != 0);
	}
	const kaVec3 center = file->FaceCenter(faceNum);
	const kaVec3 normal = file->planeList[face.planeNum].Normal();
	gameRenderWorld->DebugArrow(colorGreen, center, center + normal * (side ? -5.0f : 5.0f), 1);
}

void kaAASLocal::DrawEdge(int edgeNum, bool arrow) const {
	const aasEdge_s &edge = file->edges[edgeNum];
	const kaVec3 &start = file->vertices[edge.vertexNum[0]];
	const kaVec3 &end = file->vertices[edge.vertexNum[1]];
	if (arrow) {
		gameRenderWorld->DebugArrow(colorRed, start, end, 1);
	} else {
		gameRenderWorld->DebugLine(colorRed, start, end);
	}
	DebugText(va("%d", edgeNum), (start + end) * 0.5f + kaVec3(0, 0, 4), colorRed);
}

void kaAASLocal::DrawReachability(const kaReachability *reach) const {
	gameRenderWorld->DebugArrow(colorCyan, reach->start, reach->end, 2);
	// This is the number DrawEdge prints for the same edge, so a link can be matched to the edge
	// it crosses.
	DebugText(va("%d", reach->edgeNum), (reach->start + reach->end) * 0.5f, colorWhite);
}

// Draws a ring of 18 segments around origin + dir, each joined to a tip three radii further along.
// dir must have unit length: the ring's second axis is a cross product with it, so another length
// would stretch the ring and move the tip.
void kaAASLocal::DrawCone(const kaVec3 &origin, const kaVec3 &dir, float radius, const kaVec4 &color) const {
	const kaVec3 center = origin + dir;
	kaVec3 side(-dir.y, dir.x, 0.0f);
	// A vertical dir has no horizontal perpendicular, so the x axis is used. ShowHideArea's cones
	// take this path: for (0, 0, 1) and radius 16 the ring lies 1 unit above the origin and the
	// tip 49.
	if (side.Normalize() == 0.0f) {
		side = kaVec3(1.0f, 0.0f, 0.0f);
	}
	const kaVec3 up = side.Cross(dir);
	const kaVec3 tip = center + dir * (3.0f * radius);
	kaVec3 last = center + side * radius;
	for (int angle = 20; angle <= 360; angle += 20) {
		const float a = float(angle) * kaMath::M_DEG2RAD;
		const kaVec3 point = center + (side * std::cos(a) + up * std::sin(a)) * radius;
		gameRenderWorld->DebugLine(color, last, point);
		gameRenderWorld->DebugLine(color, point, tip);
		last = point;
	}
}

// Draws two answers to compare: first the whole route, link by link from the pushed point, then a
// blue arrow to the point the path following would head for now, which may lie well short of the
// goal.
void kaAASLocal::ShowRoute(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin, bool fly) const {
	if (!file) {
		return;
	}
	const int travelFlags = fly ? FLY_TRAVEL_FLAGS : WALK_TRAVEL_FLAGS;
	kaVec3 point;
	const int startArea = PushedIntoArea(origin, fly ? AREA_REACHABLE_FLY : AREA_REACHABLE_WALK, point);

	int areaNum = startArea;
	for (int i = 0; i < MAX_ROUTE_LINKS; i++) {
		int travelTime;
		const kaReachability *reach = nullptr;
		if (!RouteToGoalArea(areaNum, point, goalAreaNum, travelFlags, travelTime, &reach) || !reach) {
			break;
		}
		gameRenderWorld->DebugArrow(fly ? colorPurple : colorGreen, point, reach->start, 2);
		DrawReachability(reach);
		areaNum = reach->toAreaNum;
		// Tested after drawing, so the link that enters the goal area is still shown.
		if (areaNum == goalAreaNum) {
			break;
		}
		point = reach->end;
	}

	aasPath_s path;
	// The path starts at the unpushed origin, though its area was found with the push. If that
	// area is already the goal, the answer is goalOrigin itself.
	const bool found = fly ? FlyPathToGoal(path, startArea, origin, goalAreaNum, goalOrigin, travelFlags)
						   : WalkPathToGoal(path, startArea, origin, goalAreaNum, goalOrigin, travelFlags);
	if (found) {
		gameRenderWorld->DebugArrow(colorBlue, origin, path.moveGoal, 2);
	}
}

void kaAASLocal::ShowWalkPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const {
	ShowRoute(origin, goalAreaNum, goalOrigin, false);
}

void kaAASLocal::ShowFlyPath(const kaVec3 &origin, int goalAreaNum, const kaVec3 &goalOrigin) const {
	ShowRoute(origin, goalAreaNum, goalOrigin, true);
}

void kaAASLocal::ShowWallEdges(const kaVec3 &origin) const {
	if (!LocalPlayer()) {
		return;
	}
	const int areaNum = PointReachableAreaNum(origin, DefaultSearchBounds(), ANY_REACHABLE);
	int edges[MAX_SHOWN_WALL_EDGES];
	const kaBounds around(origin - kaVec3(256, 256, 256), origin + kaVec3(256, 256, 256));
	// The box selects areas, not edges, so an edge may reach outside it. Edges crossed by a walk
	// link are left out, and area 0 gives none.
	const int numEdges = GetWallEdges(areaNum, around, TRAVEL_WALK, edges, MAX_SHOWN_WALL_EDGES);
	for (int i = 0; i < numEdges; i++) {
		kaVec3 start, end;
		GetEdge(edges[i], start, end);
		gameRenderWorld->DebugLine(colorRed, start, end);
		// Edge numbers may be negative here, as GetWallEdges keeps the sign from the face's edge
		// list, and the label shows it.
		DebugText(va("%d", edges[i]), (start + end) * 0.5f, colorWhite);
	}
}

void kaAASLocal::ShowHideArea(const kaVec3 &origin, int areaNum) const {
	const int startArea = PointReachableAreaNum(origin, DefaultSearchBounds(), ANY_REACHABLE);
	// The area's centre serves as the search's target, the callback's point and the middle of a
	// 32-unit obstacle box. If no goal is found, only the yellow cone appears.
	const kaVec3 target = AreaCenter(areaNum);
	const kaVec3 up(0.0f, 0.0f, 1.0f);
	DrawCone(target, up, 16.0f, colorYellow);

	aasObstacle_s obstacle;
	obstacle.bounds = kaBounds(target - kaVec3(16, 16, 16), target + kaVec3(16, 16, 16));
	kaAASFindCover findCover(target);
	aasGoal_s goal;
	if (FindNearestGoal(goal, startArea, origin, target, WALK_TRAVEL_FLAGS, &obstacle, 1, findCover)) {
		DrawArea(goal.areaNum);
		ShowWalkPath(origin, goal.areaNum, goal.origin);
		DrawCone(goal.origin, up, 16.0f, colorWhite);
	}
}

bool kaAASLocal::PullPlayer(const kaVec3 &origin, int areaNum) const {
	kaPlayer *player = LocalPlayer();
	if (!player || !player->GetPhysics()) {
		return true;
	}
	// a console value naming no area pulls nowhere
	if (areaNum <= 0 || areaNum >= file->GetNumAreas()) {
		return false;
	}
	const int startArea = PointReachableAreaNum(origin, DefaultSearchBounds(), ANY_REACHABLE);
	const kaVec3 center = AreaCenter(areaNum);
	if (player->GetPhysics()->GetAbsBounds().Expand(PULL_ARRIVAL_MARGIN).ContainsPoint(center)) {
		return false;
	}
	aasPath_s path;
	if (!WalkPathToGoal(path, startArea, origin, areaNum, center, WALK_TRAVEL_FLAGS)) {
		return false;
	}

	kaVec3 dir = path.moveGoal - origin;
	// Halving the height flattens the pitch the view is turned to: a goal 30 units ahead and 40 up
	// gives about 34 degrees instead of 53.
	dir.z *= 0.5f;
	dir.Normalize();
	kaAngles delta = dir.ToAngles() - player->viewAngles - player->GetDeltaViewAngles();
	// Wrapping makes the view turn the short way: a difference of 350 degrees becomes -10, and the
	// tenth applied below is -1 rather than 35.
	delta.Normalize180();
	player->SetDeltaViewAngles(player->GetDeltaViewAngles() + delta * 0.1f);

	kaVec3 velocity(dir.x, dir.y, 0.0f);
	// Normalized again because dir loses horizontal length on a slope; without this the pull would
	// slow down on steep paths.
	velocity.Normalize();
	velocity *= PULL_SPEED;
	// Set after the scaling, so the player's own vertical speed carries over unchanged and falling
	// goes on as before.
	velocity.z = player->GetPhysics()->GetLinearVelocity().z;
	player->GetPhysics()->SetLinearVelocity(velocity);
	return true;
}

void kaAASLocal::RandomPullPlayer(const kaVec3 &origin) const {
	const int pullArea = aas_pullPlayer.GetInteger();
	const int numAreas = file->GetNumAreas();
	// aas_pullPlayer holds the goal between frames. A new one is looked for only when the pull
	// returns false: on arrival, without a walk path, or for a number outside the file's areas.
	if (PullPlayer(origin, pullArea)) {
		// without a local player the pull "succeeds" for any console value
		if (pullArea > 0 && pullArea < numAreas) {
			ShowWalkPath(origin, pullArea, AreaCenter(pullArea));
		}
		return;
	}
	// Without areas the remainder below would divide by zero.
	if (numAreas <= 0) {
		return;
	}
	const int start = int(gameLocal.random.RandomFloat() * float(numAreas));
	for (int i = 0; i < numAreas; i++) {
		const int n = (start + i) % numAreas;
		if (file->GetArea(n).flags & ANY_REACHABLE) {
			aas_pullPlayer.SetInteger(n);
		}
	}
}

void kaAASLocal::ShowPushIntoArea(const kaVec3 &origin) const {
	kaVec3 pushed;
	// The area number is not needed; when the push leaves the point where it was, the arrow has no
	// length.
	PushedIntoArea(origin, ANY_REACHABLE, pushed);
	gameRenderWorld->DebugArrow(colorGreen, origin, pushed, 1);
}
