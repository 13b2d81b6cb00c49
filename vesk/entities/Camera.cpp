// The cameras and the reader of their md5camera paths.
#include "vesk/entities/Camera.h"
#include "vesk/Game_local.h"

#include <climits>
#include <cmath>
#include <cstdint>

#include "framework/UsercmdGen.h"
#include "kalib/Lexer.h"
#include "kalib/services/FileSystem.h"
#include "vesk/entities/EntityCVars.h"
#include "vesk/gamesys/SaveGame.h"
#include "vesk/script/Thread.h"

// Runs the cameras a cinematic or a remote view looks through: one shows the view from an entity,
// the other plays a path of frames read from an md5camera file. For a path, the time since
// playStart becomes a raw frame, the cuts passed are added, and the frame or a blend of two is
// written to the render view. Start sets playStart and the cycle count before the game switches to
// the camera. At the end of a play either playStart moves on by a play or Stop releases the
// camera, wakes the waiting script thread and fires the targets.
const kaEventDef EV_Camera_SetAttachments("<getattachments>", nullptr);
const kaEventDef EV_Camera_Start("start", nullptr);
const kaEventDef EV_Camera_Stop("stop", nullptr);

namespace {

const int MD5CAMERA_VERSION = 10;
// The shortest text of a frame: "(0 0 0)(0 0 0)0" and a separator.
const int MIN_FRAME_BYTES = 16;

int ClampToInt(int64_t value) {
	// Held to half the int range so that the number of cuts can still be added to the index, and
	// small offsets compared with it, without overflow.
	return value > INT_MAX / 2 ? INT_MAX / 2 : value < INT_MIN / 2 ? INT_MIN / 2 : int(value);
}

// Division that rounds toward minus infinity: a time before the start is
// before the first frame, never a blend pointing backwards.
int64_t FloorDiv(int64_t a, int64_t b) {
	const int64_t q = a / b;
	// C++ division rounds toward zero: -240 / 1000 gives 0 with a remainder of -240. The signs
	// differ, so the result is lowered to -1.
	return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

int ParseCount(kaLexer &src, const char *keyword, int min, int64_t max, const char *message) {
	src.ExpectTokenString(keyword);
	const int value = src.ParseInt();
	// Both bounds are allowed values. The maximum is 64-bit so that a limit computed from a file
	// length need not be narrowed first.
	if (value < min || value > max) {
		src.Error(message, value);
	}
	return value;
}

// An entity reference of a save game; another object there is the file's error.
kaEntity *ReadEntity(kaRestoreGame *savefile, const char *owner) {
	kaClass *object = nullptr;
	savefile->ReadObject(object);
	kaEntity *ent = object ? gameLocal.AsEntity(object) : nullptr;
	// A reference saved as null comes back as null; the error is for an object that exists but is
	// no entity.
	if (object && !ent) {
		savefile->Error("camera '%s' refers to an object of class '%s' as an entity", owner, object->GetClassname());
	}
	return ent;
}

}  // namespace

// ---------------------------------------------------------------- the md5camera file

void ParseCameraAnim(kaLexer &src, int fileLength, int &frameRate, kaList<int> &cutFrames,
	kaList<cameraFrame_t> &frames) {
	kaToken token;
	src.ExpectTokenString("MD5Version");
	const int version = src.ParseInt();
	if (version != MD5CAMERA_VERSION) {
		src.Error("Invalid version %d.  Should be version %d\n", version, MD5CAMERA_VERSION);
	}
	src.ExpectTokenString("commandline");
	// The command line must be there but is not used; reading it moves the lexer to the counts.
	src.ReadToken(&token);

	// no more frames than the text can hold, so a huge count allocates nothing
	const int numFrames = ParseCount(src, "numFrames", 1, fileLength / MIN_FRAME_BYTES, "Invalid number of frames: %d");
	// At least 1, because PlayLength divides by the rate.
	frameRate = ParseCount(src, "frameRate", 1, CAMERA_MAX_FRAMERATE, "Invalid framerate: %d");
	const int numCuts = ParseCount(src, "numCuts", 0, numFrames, "Invalid number of camera cuts: %d");

	cutFrames.Clear();
	cutFrames.SetGranularity(1);
	cutFrames.SetNum(numCuts);
	src.ExpectTokenString("cuts");
	src.ExpectTokenString("{");
	for (int i = 0; i < numCuts; i++) {
		cutFrames[i] = src.ParseInt();
		// ascending cuts keep the cut skipping and the play's length sound
		if (cutFrames[i] < 1 || cutFrames[i] >= numFrames || (i > 0 && cutFrames[i] <= cutFrames[i - 1])) {
			src.Error("Invalid camera cut");
		}
	}
	src.ExpectTokenString("}");

	frames.Clear();
	frames.SetGranularity(1);
	frames.SetNum(numFrames);
	src.ExpectTokenString("camera");
	src.ExpectTokenString("{");
	for (int i = 0; i < numFrames; i++) {
		// The order within a frame is fixed: three numbers of position, three of rotation, then
		// the field of view.
		src.Parse1DMatrix(3, frames[i].position.ToFloatPtr());
		src.Parse1DMatrix(3, frames[i].rotation.ToFloatPtr());
		frames[i].fov = src.ParseFloat();
	}
	src.ExpectTokenString("}");
}

// Gives the frame for a time since the start as if the path had no cuts; CameraSkipCuts must
// follow to get an index into the frames. At tic rate one tic is one frame, otherwise milliseconds
// are scaled by the frame rate.
cameraFramePos_t CameraRawFrame(int elapsed, int frameRate, bool atTicRate, float ticMsec) {
	cameraFramePos_t pos = {0, 0.0f, 0};
	if (atTicRate && ticMsec > 0.0f) {
		// tic times are whole milliseconds on a fractional grid: a time within
		// a millisecond of a tic boundary is on it
		double x = double(elapsed) / double(ticMsec);
		const double nearest = std::floor(x + 0.5);
		// With tics of 16.667 ms the second boundary is at 33.33 ms but the clock says 33. Plain
		// division gives 1.98, frame 1; being 0.33 ms from the boundary, the time counts as 2 and
		// no frame is shown twice.
		if (std::fabs(double(elapsed) - nearest * double(ticMsec)) < 1.0) {
			x = nearest;
		}
		const double whole = std::floor(x);
		// Limited while still a double, since converting a double outside the range of the integer
		// type is undefined.
		pos.index = ClampToInt(int64_t(std::fmax(-1e12, std::fmin(1e12, whole))));
		pos.fraction = float(x - whole);
		return pos;
	}
	// Widened before the multiplication, as a long time times the rate can exceed an int. At 24
	// frames a second, 1050 ms gives 25200: frame 25 and a fraction of 0.2.
	const int64_t f = int64_t(elapsed) * frameRate;
	const int64_t index = FloorDiv(f, 1000);
	pos.index = ClampToInt(index);
	pos.fraction = float(f - index * 1000) * 0.001f;
	return pos;
}

void CameraSkipCuts(const kaList<int> &cutFrames, cameraFramePos_t &pos) {
	// cut j is passed when raw + j reaches it; with ascending cuts, cut - j
	// never falls, so the cuts passed are found by halving
	int low = 0, high = cutFrames.Num();
	// With cuts 5 and 9, raw frame 4 stays 4, raw 5 passes one cut and becomes 6, and raw 8 passes
	// both and becomes 10. Frames 5 and 9 are thus stepped over. The index must be raw on entry; a
	// second call would add the cuts again.
	while (low < high) {
		const int mid = (low + high) / 2;
		if (int64_t(pos.index) + mid < cutFrames[mid]) {
			high = mid;
		} else {
			low = mid + 1;
		}
	}
	pos.cuts = low;
	pos.index += low;
}

// ---------------------------------------------------------------- kaCamera

KA_GAME_ABSTRACT_DEFINE(kaCamera, kaEntity)
KA_GAME_CLASS_END

kaCamera::~kaCamera() {
	if (gameLocal.GetCamera() != this) {
		return;
	}
	gameLocal.SetCamera(nullptr);
	if (gameLocal.GetCamera() == this) {
		// refused while the player is dead: the game must not keep a freed camera
		gameLocal.camera = nullptr;
		gameLocal.inCinematic = false;
	}
}

renderView_s *kaCamera::GetRenderView() {
	// The base entity fills the view first, then the camera overwrites what it controls. A path
	// without frames leaves the base values standing.
	renderView_s *view = kaEntity::GetRenderView();
	GetViewParms(view);
	return view;
}

// ---------------------------------------------------------------- kaCameraView

KA_GAME_CLASS_DEFINE(kaCameraView, kaCamera)
	KA_GAME_EVENT(EV_Activate, kaCameraView::Event_Activate)
	KA_GAME_EVENT(EV_Camera_SetAttachments, kaCameraView::Event_SetAttachments)
KA_GAME_CLASS_END

kaCameraView::kaCameraView() : fov(90.0f), attachedTo(nullptr), attachedView(nullptr) {}

void kaCameraView::Spawn() {
	// the view shows through remote-view surfaces that name this camera
	if (!spawnArgs.GetString("cameraTarget")[0]) {
		spawnArgs.Set("cameraTarget", spawnArgs.GetString("name"));
	}
	fov = spawnArgs.GetFloat("fov", "90");
	// Posted instead of called, so the search by name happens after this Spawn has returned, when
	// the entities it names can have spawned too.
	PostEventMS(&EV_Camera_SetAttachments, 0);
	UpdateChangeableSpawnArgs(nullptr);
}

void kaCameraView::Save(kaSaveGame *savefile) const {
	// Restore reads these in the same order.
	savefile->WriteFloat(fov);
	savefile->WriteObject(attachedTo);
	savefile->WriteObject(attachedView);
}

void kaCameraView::Restore(kaRestoreGame *savefile) {
	savefile->ReadFloat(fov);
	attachedTo = ReadEntity(savefile, GetName());
	attachedView = ReadEntity(savefile, GetName());
}

void kaCameraView::Event_SetAttachments() {
	const char *to = spawnArgs.GetString("attachedTo");
	// An empty key leaves the pointer null, and GetViewParms then falls back to the camera's own
	// place and axis.
	attachedTo = to[0] ? gameLocal.FindEntity(to) : nullptr;
	const char *view = spawnArgs.GetString("attachedView");
	attachedView = view[0] ? gameLocal.FindEntity(view) : nullptr;
}

void kaCameraView::Event_Activate(kaEntity *) {
	// Without the "trigger" key an activation does nothing; with it, activations switch the view
	// on and off in turn.
	if (!spawnArgs.GetBool("trigger")) {
		return;
	}
	if (gameLocal.GetCamera() == this) {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' stop\n", gameLocal.framenum, GetName());
		}
		gameLocal.SetCamera(nullptr);
	} else {
		if (g_debugCinematic.GetBool()) {
			gameLocal.Printf("%d: '%s' start\n", gameLocal.framenum, GetName());
		}
		gameLocal.SetCamera(this);
	}
}

void kaCameraView::Stop() {
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' stop\n", gameLocal.framenum, GetName());
	}
	gameLocal.SetCamera(nullptr);
	// The camera is released before the targets fire, so a target that starts another camera is
	// not undone here. Switching off through Event_Activate fires no targets.
	ActivateTargets(gameLocal.GetLocalPlayer());
}

void kaCameraView::GetViewParms(renderView_s *view) {
	// An attached entity lends its origin and its axis; attachedView then replaces the axis with
	// the direction toward itself.
	kaEntity *ent = attachedTo ? attachedTo : this;
	view->viewOrigin = ent->GetPhysics()->GetOrigin();
	if (attachedView) {
		kaVec3 dir = attachedView->GetPhysics()->GetOrigin() - view->viewOrigin;
		dir.Normalize();
		view->viewAxis = dir.ToMat3();
	} else {
		view->viewAxis = ent->GetPhysics()->GetAxis();
	}
	gameLocal.CalcFov(fov, view->fov_x, view->fov_y);
}

// ---------------------------------------------------------------- kaCameraAnim

KA_GAME_CLASS_DEFINE(kaCameraAnim, kaCamera)
	KA_GAME_EVENT(EV_Thread_SetCallback, kaCameraAnim::Event_SetCallback)
	KA_GAME_EVENT(EV_Camera_Stop, kaCameraAnim::Event_Stop)
	KA_GAME_EVENT(EV_Camera_Start, kaCameraAnim::Event_Start)
	KA_GAME_EVENT(EV_Activate, kaCameraAnim::Event_Activate)
KA_GAME_CLASS_END

kaCameraAnim::kaCameraAnim() : waitThread(0), frameRate(0), playStart(0), cyclesLeft(1) {
	originOffset.Zero();
	cutFrames.SetGranularity(16);
	frames.SetGranularity(16);
}

void kaCameraAnim::Spawn() {
	kaVec3 oldOrigin;
	if (spawnArgs.GetVector("old_origin", "0 0 0", oldOrigin)) {
		// The path holds the coordinates of the place where it was made. If old_origin is 100 0 0
		// and the camera now stands at 150 0 0, every position is shifted by 50 0 0.
		originOffset = GetPhysics()->GetOrigin() - oldOrigin;
	} else {
		originOffset.Zero();
	}
	// the camera keeps running while the cinematic holds the other entities
	cinematic = true;
	LoadAnim();
}

void kaCameraAnim::Save(kaSaveGame *savefile) const {
	savefile->WriteInt(waitThread);
	savefile->WriteVec3(originOffset);
	savefile->WriteInt(frameRate);
	savefile->WriteInt(playStart);
	savefile->WriteInt(cyclesLeft);
	// The activator is written as a spawn id and not as an object, so Restore can set the
	// reference again without the entity itself.
	savefile->WriteInt(activator.GetSpawnId());
}

void kaCameraAnim::Restore(kaRestoreGame *savefile) {
	savefile->ReadInt(waitThread);
	savefile->ReadVec3(originOffset);
	// Read to keep the place in the record; LoadAnim below sets the rate again from the file.
	savefile->ReadInt(frameRate);
	savefile->ReadInt(playStart);
	savefile->ReadInt(cyclesLeft);
	int spawnId = 0;
	savefile->ReadInt(spawnId);
	activator = nullptr;
	activator.SetSpawnId(spawnId);
	// the frames, the cuts and the rate come from the file again
	LoadAnim();
}

void kaCameraAnim::LoadAnim() {
	const kaStr key = spawnArgs.GetString("anim");
	// The file is found in two steps: an "anim" of intro leads to the key "anim intro", whose
	// value is the file name. Its extension is then forced to md5camera.
	kaStr filename = spawnArgs.GetString(va("anim %s", key.c_str()));
	if (!filename.Length()) {
		gameLocal.Error("Missing 'anim %s' key on '%s'", key.c_str(), GetName());
	}
	filename.SetFileExtension("md5camera");

	void *buffer = nullptr;
	const int length = fileSystem->ReadFile(filename.c_str(), &buffer);
	if (length < 0 || !buffer) {
		gameLocal.Error(CAUSE_NOT_FOUND, "Unable to load '%s' on '%s'", filename.c_str(), GetName());
	}
	kaLexer src(LEXER_ALLOW_PATH_NAMES | LEXER_NO_STRING_ESCAPES | LEXER_NO_STRING_CONCAT);
	src.LoadMemory(static_cast<const char *>(buffer), length, filename.c_str());
	try {
		ParseCameraAnim(src, length, frameRate, cutFrames, frames);
	} catch (...) {
		// The buffer is freed on this way out as well as on the normal one, and the error goes on
		// to the caller.
		fileSystem->FreeFile(buffer);
		// a camera left half read shows nothing
		frames.Clear();
		cutFrames.Clear();
		throw;
	}
	fileSystem->FreeFile(buffer);
}

// ---------------------------------------------------------------- playing

void kaCameraAnim::Start() {
	// A missing or zero "cycle" means one play. A negative count is never lowered by the tests for
	// above zero, so such a path repeats until it is stopped.
	cyclesLeft = spawnArgs.GetInt("cycle");
	if (cyclesLeft == 0) {
		cyclesLeft = 1;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' start\n", gameLocal.framenum, GetName());
	}
	// Set before the camera is handed to the game, because the view may be built within this call
	// and measures its frame from here.
	playStart = gameLocal.time;
	gameLocal.SetCamera(this);
	// The think flag also serves as the mark of a running path: Event_Activate reads it to choose
	// between Stop and Start.
	BecomeActive(TH_THINK);

	// a view already built for this time shows the camera in this very frame
	if (kaEntity *player = gameLocal.GetLocalPlayer()) {
		const renderView_s *view = player->GetRenderView();
		if (view && view->time == gameLocal.time) {
			gameLocal.CalculateLocalPlayerView();
		}
	}
}

void kaCameraAnim::Stop() {
	// When another camera has taken over, nothing happens here: no thread is woken and no target
	// fires.
	if (gameLocal.GetCamera() != this) {
		return;
	}
	if (g_debugCinematic.GetBool()) {
		gameLocal.Printf("%d: '%s' stop\n", gameLocal.framenum, GetName());
	}
	BecomeInactive(TH_THINK);
	gameLocal.SetCamera(nullptr);
	if (waitThread) {
		kaThread::ObjectMoveDone(waitThread, this);
		// Cleared so that a script can wait again on the next play; Event_SetCallback refuses
		// while a thread is noted.
		waitThread = 0;
	}
	// Done last, since a target may start another camera, which must not meet this one half
	// stopped.
	ActivateTargets(activator.GetEntity());
}

void kaCameraAnim::Think() {
	// A path with fewer than two frames has no end to look for and holds its frame until something
	// stops it.
	if (!(thinkFlags & TH_THINK) || !gameLocal.skipCinematic || frames.Num() < 2) {
		return;
	}
	// while a skip fast-forwards the game the view is not built: the end is
	// found here
	const float ticMsec = gameLocal.msecPrecise > 0.0f ? gameLocal.msecPrecise : USERCMD_MSEC_PRECISE;
	const cameraFramePos_t pos = CameraRawFrame(gameLocal.time - playStart, frameRate, frameRate == usercmd_hz, ticMsec);
	if (pos.index > frames.Num() + cutFrames.Num() - 2) {
		if (cyclesLeft > 0) {
			cyclesLeft--;
		}
		if (cyclesLeft == 0) {
			Stop();
		} else {
			playStart += PlayLength();
		}
	}
}

int kaCameraAnim::PlayLength() const {
	// Each cut takes one frame out of the play. With 100 frames, 2 cuts and 24 frames a second
	// this is 98000 / 24, cut down to 4083 ms.
	return int((int64_t(frames.Num() - cutFrames.Num()) * 1000) / frameRate);
}

cameraFramePos_t kaCameraAnim::FrameAt(int time, bool withFraction) const {
	const bool atTicRate = frameRate == usercmd_hz;
	const float ticMsec = gameLocal.msecPrecise > 0.0f ? gameLocal.msecPrecise : USERCMD_MSEC_PRECISE;
	cameraFramePos_t pos = CameraRawFrame(time - playStart, frameRate, atTicRate, ticMsec);
	if (atTicRate && !withFraction) {
		// At tic rate a tic shows a whole frame, so the fraction is kept only for views drawn
		// between tics.
		pos.fraction = 0.0f;
	}
	CameraSkipCuts(cutFrames, pos);
	return pos;
}

// Moves playStart on past the plays that have ended, counting the cycles down. On true, pos is a
// frame with another one after it; on false the last cycle is over and Stop has already run,
// targets included.
bool kaCameraAnim::CatchUp(int time, cameraFramePos_t &pos) {
	const int length = PlayLength();
	for (;;) {
		pos = FrameAt(time, false);
		if (pos.index <= frames.Num() - 2) {
			return true;
		}
		if (cyclesLeft > 0) {
			cyclesLeft--;
		}
		if (cyclesLeft == 0) {
			Stop();
			return false;
		}
		playStart += length;
		// two plays or more behind, every play between has surely ended:
		// they are passed at once, so a time far past the start costs no
		// loop per play
		const int64_t elapsed = int64_t(time) - playStart;
		if (length > 0 && elapsed >= 2 * int64_t(length)) {
			// One whole play is left for the loop to end in the normal way. With a length of 1000
			// and 5300 elapsed, plays is 4, so 1300 remain; the next round takes off another 1000
			// and the path is at 300.
			int64_t plays = elapsed / length - 1;
			if (cyclesLeft > 0) {
				// Keeps one cycle back, so that the last play is ended by the loop and its call to
				// Stop. With 3 cycles left, at most 2 plays are passed here.
				plays = plays < cyclesLeft - 1 ? plays : cyclesLeft - 1;
				cyclesLeft -= int(plays);
			}
			playStart = int(playStart + plays * length);
		}
	}
}

void kaCameraAnim::ShowFrame(renderView_s *view, const cameraFramePos_t &pos) const {
	const cameraFrame_t &a = frames[pos.index];
	// The index must be within the frames, which the callers see to. An exact frame, or the last
	// one, has nothing to blend with.
	if (pos.fraction == 0.0f || pos.index + 1 >= frames.Num()) {
		view->viewAxis = a.rotation.ToMat3();
		view->viewOrigin = a.position + originOffset;
		view->fov_x = a.fov;
		return;
	}
	const cameraFrame_t &b = frames[pos.index + 1];
	const float f = pos.fraction;
	kaQuat q;
	// Rotations are blended on the sphere, which keeps them valid rotations, while position and
	// field of view are blended linearly. At a fraction of 0.25, fields of 90 and 60 give 82.5.
	q.Slerp(a.rotation.ToQuat(), b.rotation.ToQuat(), f);
	view->viewAxis = q.ToMat3();
	view->viewOrigin = a.position * (1.0f - f) + b.position * f + originOffset;
	view->fov_x = a.fov * (1.0f - f) + b.fov * f;
}

void kaCameraAnim::GetViewParms(renderView_s *view) {
	if (!frames.Num()) {
		return;
	}
	// Keeps gameLocal.time on this camera's time group while the path is measured, including the
	// calls to CatchUp and Stop.
	SetTimeState clock(timeGroup);

	const cameraFramePos_t first = FrameAt(gameLocal.time, false);
	if (g_debugCinematic.GetBool()) {
		cameraFramePos_t previous =
			CameraRawFrame(gameLocal.time - (playStart + gameLocal.msec), frameRate, false, 0.0f);
		CameraSkipCuts(cutFrames, previous);
		if (previous.cuts != first.cuts) {
			gameLocal.Printf("%d: '%s' cut %d\n", gameLocal.framenum, GetName(), first.cuts);
		}
	}

	cameraFramePos_t pos = first;
	const int last = frames.Num() - 1;
	// A time before the start, or a path of a single frame, shows frame 0.
	if (pos.index < 0 || frames.Num() < 2) {
		ShowFrame(view, {0, 0.0f, 0});
	} else if (pos.index > last - 1) {
		if (!CatchUp(gameLocal.time, pos)) {
			// a target may have started another camera
			kaCamera *next = gameLocal.GetCamera();
			if (next) {
				// Hands the view over at once, so this frame already shows the new camera and not
				// the end of the old path.
				next->GetViewParms(view);
				return;
			}
			// The path has ended and no camera follows: its last frame fills this one view.
			ShowFrame(view, {last, 0.0f, 0});
		} else {
			// the play starts over
			GetViewParms(view);
			// CatchUp answers true only for a frame no later than last - 1, so the nested call
			// takes another branch and the recursion goes one step deep.
			return;
		}
	} else {
		if (view->time < gameLocal.time) {
			// drawn between tics: the path at the view's time, unless a cut
			// lies between it and the tic's frame
			cameraFramePos_t at = FrameAt(view->time, true);
			if (at.index > last - 1) {
				// Frame last - 1 at a fraction of 1 is the last frame itself, expressed so that
				// ShowFrame still has a next frame to blend with.
				at.index = last - 1;
				at.fraction = 1.0f;
			} else if (at.index < 0) {
				at.index = 0;
				at.fraction = 0.0f;
			}
			bool acrossCut = false;
			if (at.index < pos.index) {
				for (int i = 0; i < cutFrames.Num() && !acrossCut; i++) {
					// With a cut at 5, a view at frame 4 and a tic at frame 6 lie in different
					// shots. The tic's frame is then kept, as the view would otherwise fall back
					// into the shot already left.
					acrossCut = at.index < cutFrames[i] && cutFrames[i] <= pos.index;
				}
			}
			if (!acrossCut) {
				pos = at;
			}
		}
		ShowFrame(view, pos);
	}

	// ShowFrame left the path's single field of view in fov_x; here it becomes the pair of angles
	// for the screen.
	gameLocal.CalcFov(view->fov_x, view->fov_x, view->fov_y);
	// Visibility has to follow the point on the path, which the entity's own origin does not.
	UpdatePVSAreas(view->viewOrigin);
	if (g_showcamerainfo.GetBool()) {
		// Taking the cuts off turns the index back into the raw frame, counted from 1 for display:
		// index 6 after one cut prints as 6.
		gameLocal.Printf("^5Frame: ^7%d/%d\n\n\n", first.index - first.cuts + 1, frames.Num() - cutFrames.Num());
	}
}

// ---------------------------------------------------------------- events

void kaCameraAnim::Event_SetCallback() {
	// One thread at a time can wait, and only while this camera is the active one. The script gets
	// 1 when it was noted and will be woken by Stop, 0 when there is nothing to wait for or the
	// place is taken.
	if (gameLocal.GetCamera() == this && !waitThread) {
		waitThread = kaThread::CurrentThreadNum();
		kaThread::ReturnFloat(1.0f);
		return;
	}
	kaThread::ReturnFloat(0.0f);
}

void kaCameraAnim::Event_Activate(kaEntity *newActivator) {
	// Stored first, because Stop passes it on to the targets; when the path ends by itself, the
	// targets get whoever activated it last.
	activator = newActivator;
	if (thinkFlags & TH_THINK) {
		Stop();
	} else {
		Start();
	}
}
