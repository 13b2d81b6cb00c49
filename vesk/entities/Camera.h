// Cameras: the entities that supply the view while the game runs a
// cinematic. `kaCameraView` is a fixed camera of the map that may ride on
// one entity and look at another; `kaCameraAnim` plays a camera path of an
// md5camera file (frames of position, rotation and field of view at a fixed
// rate, with hard cuts), blended between frames, looped when asked, and
// wakes the script thread waiting on it and activates its targets at the end.
#pragma once

#include "kalib/containers/List.h"
#include "kalib/math/Quat.h"
#include "kalib/math/Vector.h"
#include "vesk/entities/Entity.h"

class kaLexer;

extern const kaEventDef EV_Camera_SetAttachments;
extern const kaEventDef EV_Camera_Start;
extern const kaEventDef EV_Camera_Stop;

// One frame of a camera path.
struct cameraFrame_t {
	kaCQuat rotation;  // the vector part; w is non-negative
	kaVec3 position;
	float fov;  // horizontal, in degrees
};

// Where a camera path stands after an elapsed time: the frame before the
// time, the share of the way to the next one, and the cuts passed.
struct cameraFramePos_t {
	int index;
	float fraction;
	int cuts;
};

// Rates above this put frames closer together than the game clock's
// millisecond.
const int CAMERA_MAX_FRAMERATE = 1000;

// Reads the md5camera text; a malformed file is the lexer's error.
void ParseCameraAnim(kaLexer &src, int fileLength, int &frameRate, kaList<int> &cutFrames,
	kaList<cameraFrame_t> &frames);
// The raw frame and fraction for the elapsed milliseconds. At the tic rate
// frames follow the tics (ticMsec long, times within a millisecond of a tic
// boundary on it); otherwise they follow the frame rate.
cameraFramePos_t CameraRawFrame(int elapsed, int frameRate, bool atTicRate, float ticMsec);
// The raw frame moved past the cuts at or before it: frame c and c + 1 of a
// cut at c are one instant. Sets the position's index and cuts.
void CameraSkipCuts(const kaList<int> &cutFrames, cameraFramePos_t &pos);

// The abstract camera: its render view is the one its GetViewParms fills.
class kaCamera : public kaEntity {
public:
	KA_GAME_CLASS(kaCamera);

	// A camera that goes away is no longer the game's.
	~kaCamera() override;
	renderView_s *GetRenderView() override;
	virtual void GetViewParms(renderView_s *view) = 0;
	virtual void Stop() {}
};

// A camera placed in the map.
class kaCameraView : public kaCamera {
public:
	KA_GAME_CLASS(kaCameraView);

	kaCameraView();
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void GetViewParms(renderView_s *view) override;
	void Stop() override;

	float fov;
	kaEntity *attachedTo;
	kaEntity *attachedView;

private:
	void Event_Activate(kaEntity *activator);
	void Event_SetAttachments();
};

// A camera that plays a recorded path.
class kaCameraAnim : public kaCamera {
public:
	KA_GAME_CLASS(kaCameraAnim);

	kaCameraAnim();
	void Spawn();
	void Save(kaSaveGame *savefile) const;
	void Restore(kaRestoreGame *savefile);

	void GetViewParms(renderView_s *view) override;
	void Stop() override;
	void Start();
	void Think() override;
	void LoadAnim();

	int waitThread;
	kaVec3 originOffset;
	int frameRate;
	int playStart;
	int cyclesLeft;
	kaList<int> cutFrames;
	kaList<cameraFrame_t> frames;
	kaEntityPtr<kaEntity> activator;

private:
	// Where the path stands at the time, cuts skipped.
	cameraFramePos_t FrameAt(int time, bool withFraction) const;
	// The play's length in milliseconds, cuts taken out.
	int PlayLength() const;
	// Moves playStart on past every ended play the time has run through;
	// false when the last play ended and the camera stopped.
	bool CatchUp(int time, cameraFramePos_t &pos);
	void ShowFrame(renderView_s *view, const cameraFramePos_t &pos) const;

	void Event_Start() { Start(); }
	void Event_Stop() { Stop(); }
	void Event_SetCallback();
	void Event_Activate(kaEntity *activator);
};
