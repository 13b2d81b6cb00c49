// A render system that does nothing and answers neutrally (GL not running,
// no worlds, no fonts, counters at 0). Doubles derive from it and override
// what their test watches.
#pragma once

#include "framework/services/RenderSystem.h"

// Lets code that talks to the renderer run without a window or a GL context. Drawing, loading and
// output calls drop their arguments, and the queries return constants, so no call changes a later
// answer and no order is needed. Where a method would hand results back through references or
// pointers, they are left untouched. A double that needs such a value has to override the method.
class NullRenderSystem : public kaRenderSystem {
public:
	void Init() override {}
	void RegisterDeclClasses() override {}
	void Shutdown() override {}
	void InitOpenGL() override {}
	void ShutdownOpenGL() override {}
	bool IsOpenGLRunning() const override { return false; }
	// The screen size is fixed and not zero, so a caller can divide by it: 640 / 480 gives an
	// aspect of 4:3. SetOutputSize and BeginFrame do not change it.
	int GetScreenWidth() const override { return 640; }
	int GetScreenHeight() const override { return 480; }
	// A caller gets no world even after Init, so one that draws into a world needs a double that
	// returns its own. Such a double should override FreeRenderWorld too, as the one here deletes
	// nothing.
	kaRenderWorld *AllocRenderWorld() override { return nullptr; }
	void FreeRenderWorld(kaRenderWorld *) override {}
	void BeginLevelLoad() override {}
	void EndLevelLoad() override {}
	void EndLevelLoadStart() override {}
	bool EndLevelLoadStep(int) override { return false; }
	void EndLevelLoadFinish() override {}
	// The font record is not filled in; false is the only sign of that.
	bool RegisterFont(const char *, fontInfoEx_t &) override { return false; }
	void SetColor(const kaVec4 &) override {}
	void SetColor4(float, float, float, float) override {}
	void DrawStretchPic(const kaDrawVert *, const int *, int, int, const kaMaterial *, bool, float, float, float,
		float) override {}
	void DrawStretchPic(float, float, float, float, float, float, float, float, const kaMaterial *) override {}
	void DrawStretchTri(kaVec2, kaVec2, kaVec2, kaVec2, kaVec2, kaVec2, const kaMaterial *) override {}
	// The output vector keeps its old value, so a caller that reads it must have initialised it.
	void GlobalToNormalizedDeviceCoordinates(const kaVec3 &, kaVec3 &) override {}
	void GetGLSettings(int &, int &) override {}
	void PrintMemInfo(MemInfo_t *) override {}
	void DrawSmallChar(int, int, int, const kaMaterial *) override {}
	void DrawSmallStringExt(int, int, const char *, const kaVec4 &, bool, const kaMaterial *) override {}
	void DrawBigChar(int, int, int, const kaMaterial *) override {}
	void DrawBigStringExt(int, int, const char *, const kaVec4 &, bool, const kaMaterial *) override {}
	void WriteDemoPics() override {}
	void DrawDemoPics() override {}
	void BeginFrame(int, int) override {}
	// Neither pointer is followed, so null is fine here, and variables passed in keep what they
	// held.
	void EndFrame(int *, int *) override {}
	void TakeScreenshot(int, int, const char *, int, renderView_s *) override {}
	void CropRenderSize(int, int, bool, bool) override {}
	void CaptureRenderToImage(const char *) override {}
	void CaptureRenderToFile(const char *, bool) override {}
	void UnCrop() override {}
	bool UploadImage(const char *, const unsigned char *, int, int) override { return false; }
	void SetTicFraction(float) override {}

	void SetDisplayOutput(displayOutput_t *) override {}
	void SetOutputSize(int, int) override {}
	void SetSupersampling(int) override {}
	void BindDisplayScene(unsigned) override {}
	displayPicture_t TakePicture() override { return DISPLAY_NO_PICTURE; }
	void ForgetDisplayOutput() override {}
	void WarmDisplayPrograms() override {}
	void BuildPendingPrograms(int) override {}
	// The one bool answer here that is true: each command counts as accepted, and the data pointer
	// is neither read nor written.
	bool GlsmCtl(glsmCtl_t, void *) override { return true; }
	void ReinitOpenGL() override {}
	void ResetPrimaryView() override {}
	void RegenerateWorld() override {}
	void FreeModelVertexCaches() override {}
	void FreeDerivedData() override {}
	// The three counters stay at 0, so the difference between two readings is 0 as well.
	unsigned StaticAllocCalls() const override { return 0; }
	unsigned ProgramCount() const override { return 0; }
	unsigned ProgramMisses() const override { return 0; }
};
