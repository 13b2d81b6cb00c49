// The elevator: floors read from the keys, the doors shut before each move
// and opened after it, floor requests by GUI, touch, activation, script and
// a timed return home.
#include "vesk/world/Elevator.h"
#include "vesk/Game_local.h"

#include <cstdlib>

#include "kalib/Lexer.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

namespace {

const kaEventDef EV_GotoFloor("gotoFloor", "d");
const kaEventDef EV_PostArrival("postArrival", nullptr);
const kaEventDef EV_SetGuiStates("setGuiStates", nullptr);

// How long a touch keeps the car from taking the next one.
const int TOUCH_REST_MS = 2000;
// How often a floor request waits for the inner door to shut.
const float RETRY_SECONDS = 0.5f;
// The delay between a touch and the floor request it makes.
const float TOUCH_DELAY_SECONDS = 0.25f;

// Touch rests are measured on the slow clock, so lastTouch must be compared with this and not with
// gameLocal.time.
int Now() {
	return gameLocal.slow.time;
}

}  // namespace

// A floor request passes through Event_GotoFloor, which shuts the doors and sets ELEV_AWAIT_DOORS.
// Think starts the move once the inner door rests shut, BeginMove locks the GUI controls, and
// DoneMoving leads, at once or after a pause, to OpenDoorsOnArrival, which unlocks them.
KA_GAME_CLASS_DEFINE(kaElevator, kaMover)
	KA_GAME_EVENT(EV_GotoFloor, kaElevator::Event_GotoFloor)
	KA_GAME_EVENT(EV_PostArrival, kaElevator::Event_PostArrival)
	KA_GAME_EVENT(EV_SetGuiStates, kaElevator::Event_SetGuiStates)
	KA_GAME_EVENT(EV_Activate, kaElevator::Event_Activate)
	KA_GAME_EVENT(EV_Touch, kaElevator::Event_Touch)
	KA_GAME_EVENT(EV_TeamBlocked, kaElevator::Event_TeamBlocked)
KA_GAME_CLASS_END

kaElevator::kaElevator() {
	floorList.SetGranularity(16);
}

void kaElevator::Spawn() {
	// Floor 0 stands for no floor yet; the first Think sends the car to targetFloor.
	previousFloor = atFloor = 0;
	targetFloor = spawnArgs.GetInt("floor", "1");
	SetMoveState(targetFloor);
	returnDelay = spawnArgs.GetFloat("returnTime", "0");
	homeFloor = spawnArgs.GetInt("returnFloor", "0");

	floorList.Clear();
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("floorPos_"); kv; kv = spawnArgs.MatchPrefix("floorPos_", kv)) {
		floorInfo_s floor;
		// The 9 skips the length of "floorPos_", so "floorPos_3" gives floor 3, whose door is then
		// looked up under "floorDoor_3".
		floor.number = std::atoi(kv->GetKey().c_str() + 9);
		floor.doorName = spawnArgs.GetString(va("floorDoor_%i", floor.number), "");
		floor.origin = spawnArgs.GetVector(kv->GetKey().c_str());
		floorList.Append(floor);
	}
	elevatorState = ELEV_STARTING;
	// With zero here, touches are also ignored until the slow clock reaches TOUCH_REST_MS.
	lastTouch = 0;
	BecomeActive(TH_THINK | TH_PHYSICS);
	// kaMover's: the GUIs' first "movestate"
	if (const kaEventDef *initGuis = kaEventDef::FindEvent("<initguitargets>")) {
		PostEventMS(initGuis, 0);
	}
	controlsLocked = false;
}

// Restore reads these values in the same order, with the floor count ahead of the floors; change
// both together.
void kaElevator::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(elevatorState);
	savefile->WriteInt(floorList.Num());
	for (int i = 0; i < floorList.Num(); i++) {
		savefile->WriteVec3(floorList[i].origin);
		savefile->WriteString(floorList[i].doorName.c_str());
		savefile->WriteInt(floorList[i].number);
	}
	savefile->WriteInt(atFloor);
	savefile->WriteInt(targetFloor);
	savefile->WriteInt(previousFloor);
	savefile->WriteBool(controlsLocked);
	savefile->WriteFloat(returnDelay);
	savefile->WriteInt(homeFloor);
	savefile->WriteInt(lastTouch);
}

void kaElevator::Restore(kaRestoreGame *savefile) {
	int num = 0;
	savefile->ReadInt(num);
	// The number is checked before the cast, so that elevatorState holds only values the switch in
	// Think handles.
	if (num < ELEV_STARTING || num > ELEV_AWAIT_DOORS) {
		savefile->Error("kaElevator::Restore: '%s' has elevator state %d", name.c_str(), num);
	}
	elevatorState = elevatorState_t(num);
	savefile->ReadInt(num);
	if (num < 0) {
		savefile->Error("kaElevator::Restore: '%s' has %d floors", name.c_str(), num);
	}
	floorList.Clear();
	for (int i = 0; i < num; i++) {
		floorInfo_s floor;
		savefile->ReadVec3(floor.origin);
		savefile->ReadString(floor.doorName);
		savefile->ReadInt(floor.number);
		floorList.Append(floor);
	}
	savefile->ReadInt(atFloor);
	savefile->ReadInt(targetFloor);
	savefile->ReadInt(previousFloor);
	savefile->ReadBool(controlsLocked);
	savefile->ReadFloat(returnDelay);
	savefile->ReadInt(homeFloor);
	savefile->ReadInt(lastTouch);
}

// ---------------------------------------------------------------- floors and doors

const floorInfo_s *kaElevator::GetFloorInfo(int floor) const {
	for (int i = 0; i < floorList.Num(); i++) {
		if (floorList[i].number == floor) {
			return &floorList[i];
		}
	}
	return nullptr;
}

kaDoor *kaElevator::GetDoor(const char *doorName) const {
	if (!doorName || !doorName[0]) {
		return nullptr;
	}
	kaEntity *ent = gameLocal.FindEntity(doorName);
	if (!ent || !ent->IsType(kaDoor::Type)) {
		return nullptr;
	}
	// Doors that move as a team are driven through their master, so the name of any member leads
	// to the same door. A master that is not itself a kaDoor counts as no door.
	kaMover_Binary *master = static_cast<kaDoor *>(ent)->GetMoveMaster();
	if (!master) {
		return static_cast<kaDoor *>(ent);
	}
	return master->IsType(kaDoor::Type) ? static_cast<kaDoor *>(master) : nullptr;
}

kaDoor *kaElevator::InnerDoor() const {
	return GetDoor(spawnArgs.GetString("innerdoor", ""));
}

bool kaElevator::InnerDoorClosed() const {
	const kaDoor *door = InnerDoor();
	// An elevator without an inner door must count as shut, or Think would wait in
	// ELEV_AWAIT_DOORS for good. A door still on its way to BIN_POS1 is not shut.
	return !door || door->GetMoverState() == BIN_POS1;
}

void kaElevator::OpenInnerDoor() {
	if (kaDoor *door = InnerDoor()) {
		door->GotoPosition2();
	}
}

void kaElevator::OpenFloorDoor(int floor) {
	const floorInfo_s *fi = GetFloorInfo(floor);
	if (!fi) {
		return;
	}
	if (kaDoor *door = GetDoor(fi->doorName.c_str())) {
		door->GotoPosition2();
	}
}

// A door named by two floors, or a team reached through two of its members, gets f more than once,
// so f must bear being repeated.
template <class F>
void kaElevator::ForAllDoors(F f) const {
	if (kaDoor *door = InnerDoor()) {
		f(door);
	}
	for (int i = 0; i < floorList.Num(); i++) {
		if (kaDoor *door = GetDoor(floorList[i].doorName.c_str())) {
			f(door);
		}
	}
}

void kaElevator::CloseAllDoors() {
	ForAllDoors([](kaDoor *door) { door->GotoPosition1(); });
}

void kaElevator::DisableAllDoors() {
	ForAllDoors([](kaDoor *door) { door->Enable(false); });
}

// Enables the inner door and one door of the current floor. If several entries carry that number,
// the search goes on until one of them resolves to a door. Doors of other floors stay as
// DisableAllDoors left them.
void kaElevator::EnableProperDoors() {
	if (kaDoor *door = InnerDoor()) {
		door->Enable(true);
	}
	for (int i = 0; i < floorList.Num(); i++) {
		if (floorList[i].number != atFloor) {
			continue;
		}
		if (kaDoor *door = GetDoor(floorList[i].doorName.c_str())) {
			door->Enable(true);
			return;
		}
	}
}

// ---------------------------------------------------------------- GUIs

void kaElevator::SetStatusGuis(const char *floorText) const {
	for (const kaKeyValue *kv = spawnArgs.MatchPrefix("statusGui"); kv; kv = spawnArgs.MatchPrefix("statusGui", kv)) {
		if (kaEntity *ent = gameLocal.FindEntity(kv->GetValue().c_str())) {
			SetEntityGuisKey(ent, "floor", floorText);
		}
	}
}

void kaElevator::SetMoveState(int floor) {
	// At rest the GUIs get "1" on floor 1 and "2" on any other floor; BeginMove uses "4" and "3"
	// for the ride.
	SetGuiStates(floor == 1 ? "1" : "2");
}

void kaElevator::Event_SetGuiStates() {
	SetMoveState(atFloor);
}

bool kaElevator::HandleSingleGuiCommand(kaEntity *, kaLexer *src) {
	// Returning before any token is read leaves the command whole in the lexer.
	if (controlsLocked) {
		return false;
	}
	kaToken token;
	if (!src->ReadToken(&token)) {
		return false;
	}
	if (token == ";") {
		// The separator is put back because it belongs to whoever parses the command list.
		src->UnreadToken(&token);
		return false;
	}
	if (token.Icmp("changefloor") != 0) {
		src->UnreadToken(&token);
		return false;
	}
	kaToken number;
	if (!src->ReadToken(&number)) {
		return false;
	}
	if (number.type != TT_NUMBER) {
		// not a floor: leave it for whoever reads on
		src->UnreadToken(&number);
		return false;
	}
	const int floor = number.GetIntValue();
	// A request for the current floor moves nothing and just opens the doors again.
	if (floor == atFloor) {
		OpenInnerDoor();
		OpenFloorDoor(atFloor);
	} else if (InnerDoorClosed()) {
		ProcessEvent(&EV_GotoFloor, floor);
	} else {
		// With the inner door still open the request is put off; Event_GotoFloor checks the door
		// again and posts itself anew until it is shut.
		PostEventSec(&EV_GotoFloor, RETRY_SECONDS, floor);
	}
	return true;
}

// ---------------------------------------------------------------- travel

void kaElevator::Think() {
	switch (elevatorState) {
	case ELEV_STARTING: {
		// The state is set before Event_GotoFloor, which may change it to ELEV_AWAIT_DOORS; set
		// afterwards, it would cancel the first move.
		elevatorState = ELEV_READY;
		if (kaDoor *inner = InnerDoor()) {
			// Doors are looked up on the first Think instead of in Spawn, as they are entities of
			// their own and may spawn after the elevator. Binding makes the inner door ride with
			// the car.
			inner->BindTeam(this);
			// the inner door moves silently
			inner->spawnArgs.Set("snd_open", "");
			inner->spawnArgs.Set("snd_close", "");
			inner->spawnArgs.Set("snd_opened", "");
			for (int i = 0; i < floorList.Num(); i++) {
				if (kaDoor *door = GetDoor(floorList[i].doorName.c_str())) {
					door->SetCompanion(inner);
				}
			}
		}
		Event_GotoFloor(targetFloor);
		// Event_GotoFloor returns early for an unknown floor or an open inner door, so the doors
		// are disabled here in either case.
		DisableAllDoors();
		SetMoveState(targetFloor);
		break;
	}
	case ELEV_AWAIT_DOORS: {
		if (!InnerDoorClosed()) {
			break;
		}
		elevatorState = ELEV_READY;
		// atFloor becomes the destination before the car moves. Going from 1 to 3, previousFloor
		// is 1 and atFloor is 3 during the ride; DoneMoving relies on the second, and
		// Event_TeamBlocked returns the car to the first.
		previousFloor = atFloor;
		atFloor = targetFloor;
		if (const floorInfo_s *fi = GetFloorInfo(atFloor)) {
			MoveToPos(fi->origin);
		}
		break;
	}
	case ELEV_READY:
		break;
	}
	kaMover::Think();
}

void kaElevator::Event_GotoFloor(int floor) {
	if (!GetFloorInfo(floor)) {
		return;
	}
	const kaDoor *inner = InnerDoor();
	// A blocked or open inner door keeps the request alive: it is posted again every RETRY_SECONDS
	// with the same floor, and neither targetFloor nor the state changes until it gets through.
	if (inner && (inner->IsBlocked() || inner->GetMoverState() != BIN_POS1)) {
		PostEventSec(&EV_GotoFloor, RETRY_SECONDS, floor);
		return;
	}
	DisableAllDoors();
	CloseAllDoors();
	targetFloor = floor;
	// The move itself is left to Think, which waits for the inner door only, not for the floor
	// doors.
	elevatorState = ELEV_AWAIT_DOORS;
}

void kaElevator::BeginMove(kaThread *thread) {
	// The lock holds off GUI commands; Event_GotoFloor does not look at it, so touches, triggers
	// and scripts still get through.
	controlsLocked = true;
	CloseAllDoors();
	DisableAllDoors();
	SetStatusGuis("");
	SetGuiStates(targetFloor == 1 ? "4" : "3");
	kaMover::BeginMove(thread);
}

void kaElevator::DoneMoving() {
	kaMover::DoneMoving();
	EnableProperDoors();
	SetStatusGuis(va("%i", atFloor));
	// During this pause the doors stay shut and the controls locked, since both wait for
	// OpenDoorsOnArrival. The default of -1 matches no ordinary floor number.
	if (spawnArgs.GetInt("pauseOnFloor", "-1") == atFloor) {
		PostEventSec(&EV_PostArrival, spawnArgs.GetFloat("pauseTime", "0"));
		return;
	}
	OpenDoorsOnArrival();
}

void kaElevator::Event_PostArrival() {
	OpenDoorsOnArrival();
}

void kaElevator::OpenDoorsOnArrival() {
	OpenFloorDoor(atFloor);
	OpenInnerDoor();
	SetMoveState(atFloor);
	controlsLocked = false;
	// With a delay of 10 and home floor 1, arriving at 3 posts a request for 1 ten seconds later,
	// which then retries while the inner door is open. Arriving at 1 posts nothing, so the trips
	// home end there.
	if (returnDelay > 0.0f && homeFloor != atFloor) {
		PostEventSec(&EV_GotoFloor, returnDelay, homeFloor);
	}
}

// ---------------------------------------------------------------- requests from the world

void kaElevator::Event_Activate(kaEntity *) {
	const int floor = spawnArgs.GetInt("triggerFloor", "0");
	if (spawnArgs.GetBool("trigger", "0") && floor != atFloor) {
		Event_GotoFloor(floor);
	}
}

void kaElevator::Event_Touch(kaEntity *other, trace_t *) {
	// A touch accepted at 5000 shuts out others until 7000.
	if (Now() < lastTouch + TOUCH_REST_MS) {
		return;
	}
	if (!other || !gameLocal.IsPlayer(other)) {
		return;
	}
	// Set before the checks below, so a player's touch during a ride starts the rest period too,
	// while touches by other entities do not.
	lastTouch = Now();
	if (thinkFlags & TH_PHYSICS) {
		// the car is on its way
		return;
	}
	const int floor = spawnArgs.GetInt("triggerFloor", "0");
	if (spawnArgs.GetBool("trigger", "0") && floor != atFloor) {
		PostEventSec(&EV_GotoFloor, TOUCH_DELAY_SECONDS, floor);
	}
}

void kaElevator::Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *) {
	if (blockedEntity == this) {
		// back off to where it came from
		Event_GotoFloor(previousFloor);
		return;
	}
	kaDoor *inner = InnerDoor();
	if (!inner || !blockedEntity || !blockedEntity->IsType(kaDoor::Type)) {
		return;
	}
	// InnerDoor returns a team's master, so the blocked door is compared through its master as
	// well; any leaf of the inner door then counts.
	kaMover_Binary *master = static_cast<kaDoor *>(blockedEntity)->GetMoveMaster();
	if (master != inner) {
		return;
	}
	// The blocked mark makes Event_GotoFloor hold back new requests. If the car was waiting to
	// leave, atFloor is still the floor it stands on, so the right floor door opens, and the state
	// stays ELEV_AWAIT_DOORS, so the trip goes on once the inner door shuts.
	inner->SetBlocked(true);
	OpenInnerDoor();
	OpenFloorDoor(atFloor);
}
