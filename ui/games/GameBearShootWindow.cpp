// The bear-shoot game: its entities, the fixed-step update (shot, flight,
// hit, shrinking, helicopter patrol, wind, time), drawing and the save record.
#include "ui/games/GameBearShootWindow.h"

#include <cmath>

#include "framework/decl/DeclManager.h"
#include "framework/services/sound.h"
#include "framework/session/Session.h"
#include "kalib/Parser.h"
#include "kalib/math/Math.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/File.h"
#include "ui/DeviceContext.h"
#include "ui/UserInterfaceLocal.h"

// Plays a small cannon game inside a GUI window. Draw drives it: each drawn frame runs UpdateGame
// once, which moves the game on by timeSlice, and then paints the entities. The GUI asks for
// actions through four bound flags and hears back through state strings and named events, while
// aim and force come from the two console variables here. The entity list owns the sprites and the
// role pointers only refer into it, so both are torn down and rebuilt together. Movement follows
// the fixed step, but shrinking and wind changes follow the GUI's clock.
kaCVar kaGameBearShootWindow::bearTurretAngle("bearTurretAngle", "0", CVAR_FLOAT, "");
kaCVar kaGameBearShootWindow::bearTurretForce("bearTurretForce", "200", CVAR_FLOAT, "");

// Screen y grows downwards, so gravity is positive; a step of 0.016 adds 3.84 to the bear's
// vertical speed.
static const float BEAR_GRAVITY = 240.0f;
static const float BEAR_SIZE = 24.0f;
static const float BEAR_SHRINK_TIME = 2000.0f;     // after a hit, ms
static const float BEAR_MISS_SHRINK_TIME = 750.0f; // after a miss, ms
static const float MAX_WINDFORCE = 100.0f;         // |wind| lies in 25 .. 100

// ------------------------------------------------------------ entity

BSEntity::BSEntity(kaGameBearShootWindow *game)
	: material(nullptr),
	  width(8.0f),
	  height(8.0f),
	  visible(true),
	  color(1.0f, 1.0f, 1.0f, 1.0f),
	  position(0.0f, 0.0f),
	  rotation(0.0f),
	  rotationSpeed(0.0f),
	  velocity(0.0f, 0.0f),
	  fadeIn(false),
	  fadeOut(false),
	  window(game) {}

void BSEntity::SetMaterial(const char *name) {
	// The name is kept beside the pointer because the save record stores the name and the material
	// is found again from it.
	materialName = name;
	material = GuiFindMaterial(name);
}

// The field order has to match ReadFromSaveGame, and BS_ENTITY_RECORD_MIN has to follow any change
// to the fields.
void BSEntity::WriteToSaveGame(kaFile *f) {
	WinVar_WriteString(f, materialName);
	f->WriteFloat(width);
	f->WriteFloat(height);
	f->WriteBool(visible);
	f->WriteVec4(color);
	f->WriteVec2(position);
	f->WriteFloat(rotation);
	f->WriteFloat(rotationSpeed);
	f->WriteVec2(velocity);
	f->WriteBool(fadeIn);
	f->WriteBool(fadeOut);
}

void BSEntity::ReadFromSaveGame(kaFile *f) {
	kaStr name;
	WinVar_ReadString(f, name);
	SetMaterial(name);
	f->ReadFloat(width);
	f->ReadFloat(height);
	f->ReadBool(visible);
	f->ReadVec4(color);
	f->ReadVec2(position);
	f->ReadFloat(rotation);
	f->ReadFloat(rotationSpeed);
	f->ReadVec2(velocity);
	f->ReadBool(fadeIn);
	f->ReadBool(fadeOut);
}

void BSEntity::Update(float timeslice) {
	// A hidden entity is frozen: it neither moves nor fades until it is shown again.
	if (!visible) {
		return;
	}
	if (fadeIn && color.w < 1.0f) {
		// Alpha changes by one per second of game time, so a full fade takes 63 steps of 0.016.
		// The flag clears itself at the limit.
		color.w += timeslice;
		if (color.w >= 1.0f) {
			color.w = 1.0f;
			fadeIn = false;
		}
	}
	if (fadeOut && color.w > 0.0f) {
		color.w -= timeslice;
		if (color.w <= 0.0f) {
			color.w = 0.0f;
			fadeOut = false;
		}
	}
	position += velocity * timeslice;
	rotation += rotationSpeed * timeslice;
}

void BSEntity::Draw(kaDeviceContext *dc) {
	if (visible) {
		dc->DrawMaterialRotated(position.x, position.y, width, height, material, color, 1.0f, 1.0f,
			rotation * kaMath::M_DEG2RAD);
	}
}

// ------------------------------------------------------------ window

kaGameBearShootWindow::kaGameBearShootWindow(kaDeviceContext *d, kaUserInterfaceLocal *g) : kaWindow(d, g) {
	CommonInit();
}

kaGameBearShootWindow::kaGameBearShootWindow(kaUserInterfaceLocal *g) : kaWindow(g) {
	CommonInit();
}

kaGameBearShootWindow::~kaGameBearShootWindow() {
	DeleteEntities();
}

void kaGameBearShootWindow::DeleteEntities() {
	entities.DeleteContents(true);
	// The list has just freed these objects, so the role pointers must not outlive them.
	turret = bear = helicopter = goal = wind = gunBlast = nullptr;
}

BSEntity *kaGameBearShootWindow::NewEntity(const char *materialName, float x, float y, float w, float h) {
	BSEntity *ent = new BSEntity(this);
	ent->SetMaterial(materialName);
	ent->position.Set(x, y);
	ent->SetSize(w, h);
	entities.Append(ent);
	return ent;
}

void kaGameBearShootWindow::CommonInit() {
	// the four requests live under their own names in the GUI state
	kaDict *state = gui->GetStateDict();
	// Binding comes before ResetGameState below, so that its assignments also write 0 under these
	// keys.
	gamerunning.SetGuiInfo(state, "gamerunning");
	onFire.SetGuiInfo(state, "onFire");
	onContinue.SetGuiInfo(state, "onContinue");
	onNewGame.SetGuiInfo(state, "onNewGame");

	static const char *const sounds[] = {"arcade_beargroan", "arcade_sargeshoot", "arcade_balloonpop",
		"arcade_levelcomplete1"};
	for (const char *s : sounds) {
		declManager->FindSound(s);
	}
	static const char *const materials[] = {"game/bearshoot/helicopter_broken", "game/bearshoot/goal_dead",
		"game/bearshoot/gun_blast"};
	for (const char *m : materials) {
		declManager->FindMaterial(m);
	}

	// Draw walks the list backwards, so entities created earlier cover later ones; the turret
	// therefore lies over its base. The base has no role pointer because nothing changes it after
	// this.
	turret = NewEntity("game/bearshoot/turret", -44.0f, 260.0f, 272.0f, 144.0f);
	NewEntity("game/bearshoot/turret_base", 16.0f, 280.0f, 144.0f, 160.0f);
	bear = NewEntity("game/bearshoot/bear", 0.0f, 0.0f, BEAR_SIZE, BEAR_SIZE);
	bear->SetVisible(false);
	helicopter = NewEntity("game/bearshoot/helicopter", 550.0f, 100.0f, 64.0f, 64.0f);
	goal = NewEntity("game/bearshoot/goal", 550.0f, 164.0f, 64.0f, 64.0f);
	wind = NewEntity("game/bearshoot/wind", 500.0f, 430.0f, 100.0f, 40.0f);
	gunBlast = NewEntity("game/bearshoot/gun_blast", 0.0f, 0.0f, 64.0f, 64.0f);
	gunBlast->SetVisible(false);

	ResetGameState();
}

// Resets the rules and counters only. Entities and console variables are untouched, which is why
// UpdateGame puts those back itself for a new game.
void kaGameBearShootWindow::ResetGameState() {
	gamerunning = false;
	onFire = false;
	onContinue = false;
	onNewGame = false;
	gameOver = false;
	updateScore = false;
	bearHitTarget = false;
	bearIsShrinking = false;
	currentLevel = 1;
	goalsHit = 0;
	timeSlice = 0.016f;
	timeRemaining = 60.0f;
	turretAngle = 0.0f;
	turretForce = 200.0f;
	windForce = 0.0f;
	// Zero lies before the current time, so the next running update picks a wind at once.
	windUpdateTime = 0;
	bearShrinkStartTime = 0;
	// Any value but 0 marks a bear that can still shrink. During shrinking this holds the size in
	// units, and 0 means the shot is spent.
	bearScale = 1.0f;
}

kaWinVar *kaGameBearShootWindow::GetWinVarByName(const char *varName, bool winLookup, drawWin_t **owner) {
	if (!kaStr::Icmp(varName, "gamerunning")) return &gamerunning;
	if (!kaStr::Icmp(varName, "onFire")) return &onFire;
	if (!kaStr::Icmp(varName, "onContinue")) return &onContinue;
	if (!kaStr::Icmp(varName, "onNewGame")) return &onNewGame;
	return kaWindow::GetWinVarByName(varName, winLookup, owner);
}

bool kaGameBearShootWindow::ParseInternalVar(const char *varName, kaParser *src) {
	// Flags and names are paired by index, so both arrays and the loop limit change together.
	kaWinBool *const vars[] = {&gamerunning, &onFire, &onContinue, &onNewGame};
	static const char *const names[] = {"gamerunning", "onFire", "onContinue", "onNewGame"};
	for (int i = 0; i < 4; i++) {
		if (!kaStr::Icmp(varName, names[i])) {
			*vars[i] = src->ParseBool();
			return true;
		}
	}
	return kaWindow::ParseInternalVar(varName, src);
}

int kaGameBearShootWindow::Now() const {
	return gui->GetTime();
}

void kaGameBearShootWindow::PlaySound(const char *name, int channel) {
	if (kaSoundWorld *sw = session->SoundWorld()) {
		sw->PlayShaderDirectly(name, channel);
	}
}

void kaGameBearShootWindow::UpdateButtons() {
	if (!onFire) {
		return;
	}
	// The button stays off until UpdateBear sends "EnableFireButton" once the bear has shrunk
	// away.
	gui->HandleNamedEvent("DisableFireButton");
	PlaySound("arcade_sargeshoot", -1);

	bear->SetVisible(true);
	bearScale = 1.0f;
	bear->SetSize(BEAR_SIZE, BEAR_SIZE);

	const float c = cosf(kaMath::M_DEG2RAD * turretAngle);
	const float s = sinf(kaMath::M_DEG2RAD * turretAngle);
	// the muzzle sits a little further out than the turret's pivot
	const float cs = c + (1.0f - c) * 0.18f;
	turretForce = bearTurretForce.GetFloat();
	// At 60 degrees c is 0.5 and cs is 0.59, so the bear starts near (136.6, 250.9). With a force
	// of 200 it leaves at about (118, -173), the minus sign meaning upwards.
	bear->position.Set(cs * 96.0f + 80.0f, 334.0f - s * 96.0f);
	bear->velocity.Set(cs * turretForce, -s * turretForce);

	gunBlast->position.Set(cs * 96.0f + 55.0f, 310.0f - s * 100.0f);
	gunBlast->SetVisible(true);
	// The blast appears at full strength and Update fades it out over about a second.
	gunBlast->color.w = 1.0f;
	gunBlast->rotation = turretAngle;
	gunBlast->fadeOut = true;

	// Clearing the request, here and in the GUI state, makes one press fire one shot.
	onFire = false;
	bearHitTarget = false;
}

void kaGameBearShootWindow::UpdateBear() {
	const int now = Now();
	bool shotEnded = false;

	// Only the velocity changes here; the position follows later in the same frame, when
	// UpdateGame updates the entities.
	bear->velocity.y += timeSlice * BEAR_GRAVITY;
	bear->velocity.x += windForce * timeSlice;

	if (!gameOver && !bearHitTarget) {
		// The bear's centre is tested against an inner box of the helicopter: at (550, 100) and 64
		// by 64, x must lie between 566 and 585 and y between 112 and 157.
		const float cx = bear->position.x + bear->width * 0.5f;
		const float cy = bear->position.y + bear->height * 0.5f;
		const kaVec2 &h = helicopter->position;
		if (cx > h.x + 16.0f && cx < h.x + helicopter->width - 29.0f && cy > h.y + 12.0f &&
			cy < h.y + helicopter->height - 7.0f) {
			helicopter->SetMaterial("game/bearshoot/helicopter_broken");
			// Both parts fall at the same speed, so the goal stays in place below the helicopter.
			helicopter->velocity.Set(0.0f, 230.0f);
			goal->velocity.Set(0.0f, 230.0f);
			PlaySound("arcade_balloonpop", -1);
			bear->SetVisible(false);
			if (bear->velocity.x > 0.0f) {
				bear->velocity.x = -bear->velocity.x;
			}
			bear->velocity *= 0.666f;
			updateScore = true;
			bearHitTarget = true;
			shotEnded = true;
		}
	}

	if (bear->position.y > 380.0f) {
		bear->position.y = 380.0f;
		// A bounce halves the speed, so (60, 80) becomes (30, -40), and the first one ends the
		// shot. Below a speed of 25 the bear comes to rest.
		if (bear->velocity.Length() >= 25.0f) {
			bear->velocity.y = -bear->velocity.y;
			bear->velocity *= 0.5f;
			shotEnded = true;
			if (bearScale != 0.0f) {
				PlaySound("arcade_balloonpop", -1);
			}
		} else {
			bear->velocity.Zero();
		}
	}

	// Points the sprite along its flight: moving right gives 0 degrees, straight up 90 and
	// straight down -90.
	bear->rotation = atan2f(bear->velocity.x, bear->velocity.y) * kaMath::M_RAD2DEG - 90.0f;

	// Starts the shrinking once per shot: the flag blocks a restart while it runs, and a scale of
	// 0 blocks one afterwards.
	if (!bearIsShrinking && bearScale != 0.0f && (shotEnded || bear->position.x > 650.0f)) {
		bearShrinkStartTime = now;
		bearIsShrinking = true;
	}

	if (bearIsShrinking) {
		const float d = bearHitTarget ? BEAR_SHRINK_TIME : BEAR_MISS_SHRINK_TIME;
		// The size runs from 24 down to 0 over d: a miss is at 12 after 375 ms.
		bearScale = (1.0f - float(now - bearShrinkStartTime) / d) * BEAR_SIZE;
		bear->SetSize(bearScale, bearScale);
		if (bearScale < 0.0f) {
			gui->HandleNamedEvent("EnableFireButton");
			bearIsShrinking = false;
			bearScale = 0.0f;
			if (bearHitTarget) {
				// Level 1 gives 0, so the target hovers; level 3 gives 60. The level was already
				// raised when the hit scored, so after the fifth hit the target returns at 30.
				const float v = 30.0f * float(currentLevel) - 30.0f;
				goal->SetMaterial("game/bearshoot/goal");
				goal->position.Set(550.0f, 164.0f);
				goal->velocity.Set(0.0f, v);
				// Target and helicopter come back transparent and fade in, with any unfinished
				// fade-out cancelled.
				goal->color.w = 0.0f;
				goal->fadeIn = true;
				goal->fadeOut = false;
				helicopter->SetVisible(true);
				helicopter->SetMaterial("game/bearshoot/helicopter");
				helicopter->position.Set(550.0f, 100.0f);
				helicopter->velocity.Set(0.0f, v);
				helicopter->color.w = 0.0f;
				helicopter->fadeIn = true;
				helicopter->fadeOut = false;
			}
		}
	}
}

void kaGameBearShootWindow::UpdateHelicopter() {
	// After a hit the patrol is suspended while the target falls. From y 100 at 230 per second the
	// limit of 264 is reached in about 0.7 s, well within the 2000 ms of shrinking.
	if (bearHitTarget && bearIsShrinking) {
		// The speed test makes this block run once per fall, because the speed is zeroed inside
		// it.
		if (helicopter->velocity.y != 0.0f && helicopter->position.y > 264.0f) {
			helicopter->velocity.y = 0.0f;
			goal->velocity.y = 0.0f;
			helicopter->SetVisible(false);
			helicopter->fadeOut = true;
			goal->SetMaterial("game/bearshoot/goal_dead");
			goal->fadeOut = true;
			PlaySound("arcade_beargroan", 1);
		}
		return;
	}
	if (currentLevel > 1) {
		const float v = 30.0f * float(currentLevel) - 30.0f;
		const int y = WinVar_FloatToInt(helicopter->position.y);
		// The direction is set outright and not flipped, so several frames beyond a limit cannot
		// make the helicopter jitter. Between 29 and 241 the speed is kept.
		if (y >= 241) {
			helicopter->velocity.y = -v;
		} else if (y <= 29) {
			helicopter->velocity.y = v;
		}
	}
	goal->velocity.y = helicopter->velocity.y;
}

void kaGameBearShootWindow::UpdateScore() {
	if (gameOver) {
		gui->HandleNamedEvent("GameOver");
		return;
	}
	goalsHit++;
	gui->SetStateString("player_score", va("%i", goalsHit));
	// The fifth hit leads to level 2 and adds 30 seconds, so 42 remaining become 72.
	if (goalsHit % 5 == 0) {
		currentLevel++;
		gui->SetStateString("current_level", va("%i", currentLevel));
		PlaySound("arcade_levelcomplete1", 3);
		timeRemaining += 30.0f;
	}
}

void kaGameBearShootWindow::UpdateGame() {
	const int now = Now();

	if (onNewGame) {
		ResetGameState();
		// The target may have been hit or moved on its patrol, so its start position and rest are
		// restored here.
		goal->position.Set(550.0f, 164.0f);
		goal->velocity.Zero();
		helicopter->position.Set(550.0f, 100.0f);
		helicopter->velocity.Zero();
		bear->SetVisible(false);
		bearTurretAngle.SetFloat(0.0f);
		bearTurretForce.SetFloat(200.0f);
		// Must follow ResetGameState, which has just cleared the flag.
		gamerunning = true;
	}
	// Continuing gives a fresh minute but keeps the score and the level.
	if (onContinue) {
		gameOver = false;
		timeRemaining = 60.0f;
		onContinue = false;
	}
	// Tested after both requests, so that a new game can start from a stopped one.
	if (!gamerunning) {
		return;
	}

	// The order lets a hit found by UpdateBear stop the helicopter's patrol in the same frame,
	// before the entities move.
	UpdateButtons();
	UpdateBear();
	UpdateHelicopter();

	if (windUpdateTime < now) {
		kaRandom rnd(now);
		const float r = rnd.CRandomFloat() * (MAX_WINDFORCE - 25.0f);
		// Pushes the force away from zero: r of -30 gives a wind of -55. The sprite is then 55
		// wide, turned by 180 degrees and placed at x 446, so it extends left from about 500,
		// while a positive wind extends right from there.
		windForce = r > 0.0f ? r + 25.0f : r - 25.0f;
		wind->rotation = r > 0.0f ? 0.0f : 180.0f;
		const float w = float(WinVar_FloatToInt(fabsf(windForce)));
		wind->SetSize(w, 40.0f);
		wind->position.x = windForce >= 0.0f ? 500.0f : 501.0f - w;
		// The wind holds for 7 to 12 seconds.
		windUpdateTime = now + rnd.RandomInt(5000) + 7000;
	}

	// Read after UpdateButtons, so a shot leaves at the angle the turret showed in the previous
	// frame.
	turretAngle = bearTurretAngle.GetFloat();
	turret->rotation = turretAngle;

	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->Update(timeSlice);
	}

	timeRemaining -= timeSlice;
	if (timeRemaining < 0.0f) {
		timeRemaining = 0.0f;
	} else if (timeRemaining > 99999.0f) {
		timeRemaining = 99999.0f;
	}
	gui->SetStateString("time_remaining", va("%2.1f", timeRemaining));

	// The gameOver test lets the end be reported once, although the remaining time stays at 0 in
	// later frames.
	if (timeRemaining <= 0.0f && !gameOver) {
		gameOver = true;
		updateScore = true;
	}
	// A hit and the end of time share this flag; UpdateScore tells them apart by gameOver.
	if (updateScore) {
		UpdateScore();
		updateScore = false;
	}
}

void kaGameBearShootWindow::Draw(int, float, float) {
	UpdateGame();
	for (int i = entities.Num() - 1; i >= 0; i--) {
		entities[i]->Draw(dc);
	}
}

// ------------------------------------------------------------ save games

void kaGameBearShootWindow::WriteToSaveGame(kaFile *f) {
	kaWindow::WriteToSaveGame(f);
	gamerunning.WriteToSaveGame(f);
	onFire.WriteToSaveGame(f);
	onContinue.WriteToSaveGame(f);
	onNewGame.WriteToSaveGame(f);

	f->WriteFloat(timeSlice);
	f->WriteFloat(timeRemaining);
	f->WriteBool(gameOver);
	f->WriteInt(currentLevel);
	f->WriteInt(goalsHit);
	f->WriteBool(updateScore);
	f->WriteBool(bearHitTarget);
	f->WriteFloat(bearScale);
	f->WriteBool(bearIsShrinking);
	f->WriteInt(bearShrinkStartTime);
	f->WriteFloat(turretAngle);
	f->WriteFloat(turretForce);
	f->WriteFloat(windForce);
	f->WriteInt(windUpdateTime);

	f->WriteInt(entities.Num());
	for (int i = 0; i < entities.Num(); i++) {
		entities[i]->WriteToSaveGame(f);
	}
	// Pointers mean nothing in a file, so roles are saved as list positions: on a fresh board the
	// turret is 0 and the bear 2, since the turret base takes 1.
	BSEntity *const roles[] = {turret, bear, helicopter, goal, wind, gunBlast};
	for (BSEntity *e : roles) {
		f->WriteInt(entities.FindIndex(e));
	}
}

// The smallest entity record: an empty material name and the fixed fields.
static const int BS_ENTITY_RECORD_MIN = 4 + 4 * 2 + 1 + 4 * 4 + 4 * 2 + 4 * 2 + 4 * 2 + 2;

void kaGameBearShootWindow::ReadFromSaveGame(kaFile *f) {
	kaWindow::ReadFromSaveGame(f);
	// The constructor has already filled the board, so it is emptied before the saved entities are
	// appended.
	DeleteEntities();

	gamerunning.ReadFromSaveGame(f);
	onFire.ReadFromSaveGame(f);
	onContinue.ReadFromSaveGame(f);
	onNewGame.ReadFromSaveGame(f);

	f->ReadFloat(timeSlice);
	f->ReadFloat(timeRemaining);
	f->ReadBool(gameOver);
	f->ReadInt(currentLevel);
	f->ReadInt(goalsHit);
	f->ReadBool(updateScore);
	f->ReadBool(bearHitTarget);
	f->ReadFloat(bearScale);
	f->ReadBool(bearIsShrinking);
	f->ReadInt(bearShrinkStartTime);
	f->ReadFloat(turretAngle);
	f->ReadFloat(turretForce);
	f->ReadFloat(windForce);
	f->ReadInt(windUpdateTime);

	int count = -1;
	f->ReadInt(count);
	// a count is trusted no further than the records the file can still hold
	bool damaged = count < 0 || count > (f->Length() - f->Tell()) / BS_ENTITY_RECORD_MIN;
	// The smallest record takes 55 bytes, so with 385 bytes left a count above 7 is refused and
	// nothing is allocated for it.
	for (int i = 0; !damaged && i < count; i++) {
		BSEntity *ent = new BSEntity(this);
		ent->ReadFromSaveGame(f);
		entities.Append(ent);
	}
	BSEntity **const roles[] = {&turret, &bear, &helicopter, &goal, &wind, &gunBlast};
	for (BSEntity **role : roles) {
		int index = -1;
		// One unreadable or out-of-range position condemns the record, because the update code
		// uses the roles without testing for null.
		if (damaged || f->ReadInt(index) != 4 || index < 0 || index >= entities.Num()) {
			damaged = true;
			break;
		}
		*role = entities[index];
	}
	if (damaged) {
		// every role must name an entity: start over with a fresh board
		common->Warning("Window '%s' in gui '%s': damaged bear-shoot save record, the game is reset", GetName(),
			gui->Name());
		// CommonInit appends to the list, so entities loaded so far are freed first. It also
		// resets the flags and counters already read.
		DeleteEntities();
		CommonInit();
	}
}
