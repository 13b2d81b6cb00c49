// The render world's public side: the records callers describe a scene with
// (entity, light and view, all copied by value into the world), the results
// of the world's portal and trace queries, the handle interfaces of the two
// definition kinds, and the world's interface. The render system makes worlds
// with AllocRenderWorld; their users free them.
#pragma once

#include "kalib/bv/Bounds.h"
#include "kalib/math/Matrix.h"
#include "kalib/math/Plane.h"
#include "kalib/math/Vector.h"

class kaBox;
class kaDeclSkin;
class kaDemoFile;
class kaFixedWinding;
class kaFrustum;
class kaJointMat;
class kaMaterial;
class kaRenderModel;
class kaScreenRect;
class kaSoundEmitter;
class kaSphere;
class kaUserInterface;
class kaWinding;
struct viewDef_s;

static const int MAX_GLOBAL_SHADER_PARMS = 12;
const int MAX_ENTITY_SHADER_PARMS = 12;
const int MAX_RENDERENTITY_GUI = 3;

struct renderEntity_s;
struct renderView_s;

// Asked to bring the record up to date (usually its model and joints) before
// the entity is drawn; the view is null outside a view. True when it changed
// anything.
typedef bool (*deferredEntityCallback_t)(renderEntity_s *, const renderView_s *);

// An entity as the caller describes it.
struct renderEntity_s {
	kaRenderModel *hModel;          // null only with a callback, which must supply it
	int entityNum;                  // the game's entity number
	int bodyNum;                    // the game's; stored and recorded, not interpreted
	kaBounds bounds;                // model space; for a callback entity the space it may fill
	deferredEntityCallback_t callback;
	void *callbackData;             // opaque to the renderer
	int hideInViewId;               // not 0: not drawn in the view with this viewId
	int hideShadowInViewId;         // not 0: casts no shadow in the view with this viewId
	int hideShadowInLightId;        // not 0: casts no shadow from the light with this lightId
	int onlyInViewId;               // not 0: drawn only in the view with this viewId
	kaVec3 origin;
	kaMat3 axis;
	const kaMaterial *customMaterial;     // replaces the material of every surface
	const kaMaterial *referenceMaterial;  // its registers stand in for the first shader parameters
	const kaDeclSkin *skin;
	kaSoundEmitter *soundEmitter;   // read by the entity's material expressions
	float shaderParms[MAX_ENTITY_SHADER_PARMS];
	kaUserInterface *guis[MAX_RENDERENTITY_GUI];  // owned by the user-interface manager
	renderView_s *remoteView;       // camera drawn into remote-view surfaces
	int numJoints;
	kaJointMat *joints;             // owned by the caller
	float modelDepthHack;           // 0 = none
	bool noSelfShadow;
	bool noShadow;
	bool noDynamicInteractions;     // no new interactions once all were generated
	bool weaponDepthHack;
	int forceUpdate;                // not 0: every update counts as a change
	int timeGroup;                  // the game clock that drives the materials
	int xrayMode;                   // 0 every view, 1 only non-x-ray views, 2 only x-ray subviews
};

// A light as the caller describes it.
struct renderLight_s {
	kaMat3 axis;                    // rotates lightRadius and the projection vectors
	kaVec3 origin;
	int hideInViewId;
	int onlyInViewId;
	bool noShadows;
	bool noSpecular;
	bool pointLight;                // shaped by lightRadius and lightCenter, else projected
	bool parallel;                  // a point light whose rays come from lightCenter's direction
	kaVec3 lightRadius;             // half-sizes of a point light's box
	kaVec3 lightCenter;             // the source inside the box (direction for parallel lights)
	kaVec3 target;                  // the projected light's frustum vectors
	kaVec3 right;
	kaVec3 up;
	kaVec3 start;
	kaVec3 end;
	kaRenderModel *prelightModel;   // precomputed static shadows; dropped once the light moves
	int lightId;                    // matched by entities' hideShadowInLightId
	const kaMaterial *material;     // null selects a default
	float shaderParms[MAX_ENTITY_SHADER_PARMS];
	kaSoundEmitter *soundEmitter;
};

// A view as the caller describes it.
struct renderView_s {
	int viewId;              // matched by the hide and only ids of entities and lights
	int x, y, width, height; // rectangle in the virtual 640x480 screen
	float fov_x, fov_y;      // degrees; both must be above 0
	kaVec3 viewOrigin;
	kaMat3 viewAxis;
	bool squeezeNearPlane;   // the near plane at a quarter of r_znear
	bool forceUpdate;        // set while a screenshot is taken
	int time;                // milliseconds, for material expressions
	float shaderParms[MAX_GLOBAL_SHADER_PARMS];
	const kaMaterial *globalMaterial;  // on the primary view: replaces every drawn material
};

// Render demos record the two descriptions with the sizes they have where
// pointers are 4 bytes.
#if defined(__arm__)
static_assert(sizeof(renderEntity_s) == 216, "renderEntity_s layout");
static_assert(sizeof(renderLight_s) == 208, "renderLight_s layout");
#endif

// One connection attribute of the portals' blocking bits.
enum portalConnection_t {
	PORTAL_BLOCKS_VIEW = 1,     // also stops the view flood
	PORTAL_BLOCKS_SECOND = 2,
	PORTAL_BLOCKS_THIRD = 4,
};

// A portal side as GetPortal reports it.
struct portalInfo_s {
	int areas[2];            // the asked area, the area behind the portal
	const kaWinding *w;
	int blockingBits;
	int portalHandle;
};

// The nearest hit of a trace against drawn surfaces.
struct modelTrace_s {
	float fraction;          // 1 when nothing was hit
	kaVec3 point;
	kaVec3 normal;
	const kaMaterial *material;     // after the entity's skin and custom material
	const renderEntity_s *entity;
	int jointNumber;
};

// Where a ray meets an entity's GUI surface, in texture units of the GUI.
struct guiTraceResult_s {
	float x, y;              // -1 when nothing was hit
	int guiId;               // 1 to 3 name the entity's guis entry, 0 the material's own GUI
};

// The handle of an entity definition. In this build only GetIndex answers.
class kaRenderEntity {
public:
	virtual ~kaRenderEntity() {}
	virtual void FreeRenderEntity() = 0;
	virtual void UpdateRenderEntity(const renderEntity_s *re, bool forceUpdate = false) = 0;
	virtual void GetRenderEntity(renderEntity_s *re) = 0;
	virtual void ForceUpdate() = 0;
	virtual int GetIndex() = 0;
	virtual void ProjectOverlay(const kaPlane localTextureAxis[2], const kaMaterial *material) = 0;
	virtual void RemoveDecals() = 0;
};

// The handle of a light definition. In this build only GetIndex answers.
class kaRenderLight {
public:
	virtual ~kaRenderLight() {}
	virtual void FreeRenderLight() = 0;
	virtual void UpdateRenderLight(const renderLight_s *re, bool forceUpdate = false) = 0;
	virtual void GetRenderLight(renderLight_s *re) = 0;
	virtual void ForceUpdate() = 0;
	virtual int GetIndex() = 0;
};

// The scene database of one map. Entity and light handles are indexes 0 to
// 10000; a freed handle is the first one reused. Portal handles start at 1;
// area -1 is outside every area.
class kaRenderWorld {
public:
	virtual ~kaRenderWorld() {}

	// Loads the map's world geometry; a null or empty name empties the world.
	virtual bool InitFromMap(const char *mapName) = 0;

	virtual int AddEntityDef(const renderEntity_s *re) = 0;
	virtual void UpdateEntityDef(int entityHandle, const renderEntity_s *re) = 0;
	virtual void FreeEntityDef(int entityHandle) = 0;
	virtual const renderEntity_s *GetRenderEntity(int entityHandle) const = 0;
	virtual int AddLightDef(const renderLight_s *rlight) = 0;
	virtual void UpdateLightDef(int lightHandle, const renderLight_s *rlight) = 0;
	virtual void FreeLightDef(int lightHandle) = 0;
	virtual const renderLight_s *GetRenderLight(int lightHandle) const = 0;
	// Builds every interaction once the map's definitions exist.
	virtual void GenerateAllInteractions() = 0;
	virtual bool CheckAreaForPortalSky(int areaNum) = 0;

	virtual void ProjectDecalOntoWorld(const kaFixedWinding &winding, const kaVec3 &projectionOrigin, bool parallel,
		float fadeDepth, const kaMaterial *material, int startTime) = 0;
	virtual void ProjectDecal(int entityHandle, const kaFixedWinding &winding, const kaVec3 &projectionOrigin,
		bool parallel, float fadeDepth, const kaMaterial *material, int startTime) = 0;
	virtual void ProjectOverlay(int entityHandle, const kaPlane localTextureAxis[2], const kaMaterial *material) = 0;
	virtual void RemoveDecals(int entityHandle) = 0;

	virtual void SetRenderView(const renderView_s *renderView) = 0;
	virtual void RenderScene(const renderView_s *renderView) = 0;

	virtual int NumPortals() const = 0;
	virtual int FindPortal(const kaBounds &b) const = 0;
	virtual void SetPortalState(int portal, int blockingBits) = 0;
	virtual int GetPortalState(int portal) = 0;
	virtual bool AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) = 0;
	virtual int NumAreas() const = 0;
	virtual int PointInArea(const kaVec3 &point) const = 0;
	virtual int BoundsInAreas(const kaBounds &bounds, int *areas, int maxAreas) const = 0;
	virtual int NumPortalsInArea(int areaNum) = 0;
	virtual portalInfo_s GetPortal(int areaNum, int portalNum) = 0;

	virtual guiTraceResult_s GuiTrace(int entityHandle, const kaVec3 &start, const kaVec3 &end) const = 0;
	virtual bool ModelTrace(modelTrace_s &trace, int entityHandle, const kaVec3 &start, const kaVec3 &end,
		float radius) const = 0;
	virtual bool Trace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end, float radius,
		bool skipDynamic = true, bool skipPlayer = false) const = 0;
	virtual bool FastWorldTrace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const = 0;

	virtual void StartWritingDemo(kaDemoFile *demo) = 0;
	virtual void StopWritingDemo() = 0;
	// True at the end of a recorded frame.
	virtual bool ProcessDemoCommand(kaDemoFile *readDemo, renderView_s *demoRenderView, int *demoTimeOffset) = 0;

	// Frees and rebuilds all derived data of every world.
	virtual void RegenerateWorld() = 0;

	virtual void DebugClearLines(int time) = 0;
	virtual void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, const int lifetime = 0,
		const bool depthTest = false) = 0;
	virtual void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size,
		const int lifetime = 0) = 0;
	virtual void DebugWinding(const kaVec4 &color, const kaWinding &w, const kaVec3 &origin, const kaMat3 &axis,
		const int lifetime = 0, const bool depthTest = false) = 0;
	virtual void DebugCircle(const kaVec4 &color, const kaVec3 &origin, const kaVec3 &dir, const float radius,
		const int numSteps, const int lifetime = 0, const bool depthTest = false) = 0;
	virtual void DebugSphere(const kaVec4 &color, const kaSphere &sphere, const int lifetime = 0,
		bool depthTest = false) = 0;
	virtual void DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org = vec3_origin,
		const int lifetime = 0) = 0;
	virtual void DebugBox(const kaVec4 &color, const kaBox &box, const int lifetime = 0) = 0;
	virtual void DebugFrustum(const kaVec4 &color, const kaFrustum &frustum, const bool showFromOrigin = false,
		const int lifetime = 0) = 0;
	virtual void DebugCone(const kaVec4 &color, const kaVec3 &apex, const kaVec3 &dir, float radius1, float radius2,
		const int lifetime = 0) = 0;
	virtual void DebugAxis(const kaVec3 &origin, const kaMat3 &axis) = 0;
	virtual void DebugClearPolygons(int time) = 0;
	virtual void DebugPolygon(const kaVec4 &color, const kaWinding &winding, const int lifeTime = 0,
		const bool depthTest = false) = 0;
	virtual void DrawText(const char *text, const kaVec3 &origin, float scale, const kaVec4 &color,
		const kaMat3 &viewAxis, const int align = 1, const int lifetime = 0, bool depthTest = false) = 0;
	virtual void DebugScreenRect(const kaVec4 &color, const kaScreenRect &rect, const viewDef_s *viewDef,
		const int lifetime = 0) = 0;
};
