// The elevator: a scripted mover that carries its car between numbered
// floors. Each floor may have a door; the car has one inner door that rides
// with it. The doors all shut before the car moves and only the inner door
// and the arrival floor's door open again.
#pragma once

#include "kalib/Str.h"
#include "kalib/containers/List.h"
#include "vesk/world/Mover.h"

class kaLexer;

struct floorInfo_s {
	kaVec3 origin;
	kaStr doorName;
	int number = 0;
};

enum elevatorState_t { ELEV_STARTING = 0, ELEV_READY = 1, ELEV_AWAIT_DOORS = 2 };

class kaElevator : public kaMover {
public:
	KA_GAME_CLASS(kaElevator);

	kaElevator();

	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void Think() override;
	bool HandleSingleGuiCommand(kaEntity *entityGui, kaLexer *src) override;
	void DoneMoving() override;
	void BeginMove(kaThread *thread = nullptr) override;

	const floorInfo_s *GetFloorInfo(int floor) const;
	// The mover team master of the named door, or nothing.
	kaDoor *GetDoor(const char *name) const;
	void OpenInnerDoor();
	void OpenFloorDoor(int floor);
	void CloseAllDoors();
	void DisableAllDoors();
	void EnableProperDoors();

	// For tests and debugging.
	elevatorState_t GetState() const { return elevatorState; }
	int AtFloor() const { return atFloor; }
	int TargetFloor() const { return targetFloor; }
	int PreviousFloor() const { return previousFloor; }
	bool ControlsLocked() const { return controlsLocked; }
	int NumFloors() const { return floorList.Num(); }
	int LastTouch() const { return lastTouch; }

private:
	elevatorState_t elevatorState = ELEV_STARTING;
	kaList<floorInfo_s> floorList;
	int atFloor = 0;
	int targetFloor = 0;
	int previousFloor = 0;
	bool controlsLocked = false;
	float returnDelay = 0.0f;
	int homeFloor = 0;
	int lastTouch = 0;

	kaDoor *InnerDoor() const;
	// Calls f with the inner door and every floor door that resolves.
	template <class F>
	void ForAllDoors(F f) const;
	// Whether the inner door is missing or rests shut.
	bool InnerDoorClosed() const;
	void SetStatusGuis(const char *floorText) const;
	void SetMoveState(int floor);
	// The end of an arrival: the doors open and the controls come back.
	void OpenDoorsOnArrival();

	void Event_GotoFloor(int floor);
	void Event_PostArrival();
	void Event_SetGuiStates();
	void Event_Activate(kaEntity *activator);
	void Event_Touch(kaEntity *other, trace_t *trace);
	void Event_TeamBlocked(kaEntity *blockedEntity, kaEntity *blockingEntity);
};
