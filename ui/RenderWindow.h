// kaRenderWindow: a 3D model shown inside a GUI. The window owns a private
// render world with one light and one model entity, may loop an animation
// on the model, and renders that world into its own rectangle on every
// draw. Placement values are window variables, so scripts and expressions
// move the light, the model and the camera and ask for a rebuild through
// "needsRender".
#pragma once

#include "framework/services/RenderWorld.h"
#include "ui/Window.h"

class kaMD5Anim;

class kaRenderWindow : public kaWindow {
public:
	kaRenderWindow(kaDeviceContext *dc, kaUserInterfaceLocal *gui);
	explicit kaRenderWindow(kaUserInterfaceLocal *gui);
	~kaRenderWindow() override;

	int Allocated() override { return kaWindow::Allocated(); }
	kaWinVar *GetWinVarByName(const char *name, bool winLookup = false, drawWin_t **owner = nullptr) override;
	void PostParse() override { kaWindow::PostParse(); }
	// Rebuilds the scene when asked, updates it and renders it.
	void Draw(int time, float x, float y) override;
	bool ParseInternalVar(const char *name, kaParser *src) override;

	// Empties the world and adds the light and the model anew; only while
	// "needsRender" is set.
	void PreRender();
	// Moves the light and the model and poses the model's animation.
	void Render(int time);
	// Looks the animation up once and gives the model its pose buffer.
	void BuildAnimation(int time);

	const renderView_s &View() const { return view; }
	kaRenderWorld *World() const { return world; }
	const renderEntity_s &ModelEntity() const { return modelEntity; }
	const renderLight_s &Light() const { return light; }
	const kaMD5Anim *Anim() const { return anim; }
	int AnimLength() const { return animLength; }
	int AnimEndTime() const { return animEndTime; }

private:
	void CommonInit();
	// Points the entity at a pose buffer with one matrix per joint of its
	// model, made anew when the joint count changed; false without joints.
	bool ProvidePoseBuffer();
	void FreePoseBuffer();

	renderView_s view;
	kaRenderWorld *world;
	renderEntity_s modelEntity;
	renderLight_s light;
	const kaMD5Anim *anim;
	int lightHandle;
	int modelHandle;
	kaWinStr modelName;
	kaWinStr animName;
	kaStr animClass;
	kaWinVec4 lightOrigin;
	kaWinVec4 lightColor;
	kaWinVec4 modelOrigin;
	kaWinVec4 modelRotate;
	kaWinVec4 viewOffset;
	kaWinBool needsRender;
	int animLength;
	int animEndTime;
	bool animPending;
	// owned; the entity points at it while it has joints
	kaJointMat *poseJoints;
	int poseJointCount;
};
