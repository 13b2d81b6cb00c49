// The render world's implementation: the area and portal records of a loaded
// map, the entity and light definitions with the state the whole front end
// shares, the world object with its pools and interaction table, and the
// operations of the rest of the front end that the world calls.
#pragma once

#include "framework/services/RenderWorld.h"
#include "kalib/Str.h"
#include "kalib/containers/BlockAlloc.h"
#include "kalib/containers/List.h"
#include "renderer/FrameData.h"
#include "renderer/frontend/Interaction.h"

class kaCmdArgs;
class kaImage;
class kaLexer;
class kaRenderLightLocal;
class kaRenderEntityLocal;
class kaRenderModelDecal;
class kaRenderModelOverlay;
class kaRenderWorldLocal;
struct doublePortal_s;
struct portalArea_s;
struct viewEntity_s;
struct viewLight_s;

// ------------------------------------------------------------ areas and portals

// One definition's presence in one area: a link in the area's circular list
// and in the definition's own chain.
struct areaReference_s {
	areaReference_s *areaNext;
	areaReference_s *areaPrev;
	areaReference_s *ownerNext;      // next reference of the same definition
	kaRenderEntityLocal *entity;     // null for a light reference and a sentinel
	kaRenderLightLocal *light;       // null for an entity reference and a sentinel
	portalArea_s *area;
};

// One side of an inter-area portal, in the chain of the area it leads out of.
struct portal_s {
	int intoArea;
	kaWinding *w;                    // the opening as seen from this side
	kaPlane plane;
	portal_s *next;
	doublePortal_s *doublePortal;
};

struct doublePortal_s {
	portal_s *portals[2];            // the side in the first area, the side in the second
	int blockingBits;                // 0 open; bit 0 blocks views
	kaRenderLightLocal *fogLight;    // a fog light covering the portal
	doublePortal_s *nextFoggedPortal;
};

struct portalArea_s {
	int areaNum;
	int connectedAreaNum[3];         // flood stamp per connection attribute
	int viewCount;
	portal_s *portals;
	areaReference_s entityRefs;      // sentinel of the entity list
	areaReference_s lightRefs;       // sentinel of the light list
};

typedef struct areaNode_s {
	kaPlane plane;
	int children[2];                 // > 0 a node, 0 solid, -1 - n area n
	int commonChildrenArea;          // the only area below, -1 only solid, -2 several
} areaNode_t;

struct areaNumRef_s {
	areaNumRef_s *next;
	int areaNum;
};

// The portals a flood passed to reach an area: one frame per level on the
// flood's own stack.
const int MAX_PORTAL_PLANES = 20;
// A flood follows every path of distinct portals, which in a dense portal
// graph are too many to walk: it goes through at most this many portals in a
// row, and passes at most this many portals in all.
const int MAX_PORTAL_FLOOD_DEPTH = 64;
const int MAX_PORTAL_FLOOD_PASSES = 16384;

struct portalStack_s {
	portal_s *p;                     // the portal passed to get here, null at the root
	const portalStack_s *next;       // the level below
	int depth;                       // portals passed to get here
	kaScreenRect rect;               // what the view may still draw through
	int numPortalPlanes;
	kaPlane portalPlanes[MAX_PORTAL_PLANES + 1];  // the edges, then the portal's own plane
};

// A light volume a shadow is clipped to.
struct shadowFrustum_t {
	int numPlanes;                   // always 6
	kaPlane planes[6];               // inside on the positive side of all six
	bool makeClippedPlanes;
};

// ------------------------------------------------------------ definitions

class kaRenderEntityLocal : public kaRenderEntity {
public:
	void FreeRenderEntity() override {}
	void UpdateRenderEntity(const renderEntity_s *, bool) override {}
	void GetRenderEntity(renderEntity_s *) override {}
	void ForceUpdate() override {}
	int GetIndex() override { return index; }
	void ProjectOverlay(const kaPlane[2], const kaMaterial *) override {}
	void RemoveDecals() override {}

	renderEntity_s parms{};          // the caller's description as last given
	float modelMatrix[16]{};         // local to world
	// the placement before the last move and the tics of the last two moves,
	// for drawing between game tics
	kaVec3 prevOrigin = vec3_origin;
	kaMat3 prevAxis = mat3_identity;
	int prevUpdateTic = -1000;
	int lastUpdateTic = -1000;
	kaRenderWorldLocal *world = nullptr;
	int index = 0;                   // the handle
	int lastModifiedFrame = 0;
	bool archived = false;           // parms are in the recording render demo
	bool ownsPlaybackData = false;   // parms' joints and GUIs came from a played demo and are freed with it
	bool ownsPlaybackGui[MAX_RENDERENTITY_GUI] = {};  // which of those GUIs it made (the others are the GUI manager's)
	kaRenderModel *dynamicModel = nullptr;      // this frame's instance
	int dynamicModelFrameCount = 0;
	kaRenderModel *cachedDynamicModel = nullptr;
	kaBounds referenceBounds{};      // local bounds of the area references and culling
	int viewCount = 0;               // viewSerial of the view whose viewEntity is current
	viewEntity_s *viewEntity = nullptr;
	int visibleCount = 0;
	kaRenderModelDecal *decals = nullptr;
	kaRenderModelOverlay *overlay = nullptr;
	areaReference_s *entityRefs = nullptr;      // chained through ownerNext
	kaInteraction *firstInteraction = nullptr;
	kaInteraction *lastInteraction = nullptr;
	bool needsPortalSky = false;
};

class kaRenderLightLocal : public kaRenderLight {
public:
	void FreeRenderLight() override {}
	void UpdateRenderLight(const renderLight_s *, bool) override {}
	void GetRenderLight(renderLight_s *) override {}
	void ForceUpdate() override {}
	int GetIndex() override { return index; }

	renderLight_s parms{};
	bool lightHasMoved = false;      // its prelightModel is cleared for good
	float modelMatrix[16]{};
	kaRenderWorldLocal *world = nullptr;
	int index = 0;
	int areaNum = 0;                 // area of globalLightOrigin, else of the origin, else -1
	int lastModifiedFrame = 0;
	bool archived = false;
	// derived from parms
	kaPlane lightProject[4]{};       // texture projection: s, t, q and falloff
	const kaMaterial *lightShader = nullptr;
	kaImage *falloffImage = nullptr;
	kaVec3 globalLightOrigin{};
	kaPlane frustum[6]{};            // the light volume, positive sides outside
	kaWinding *frustumWindings[6]{};
	srfTriangles_s *frustumTris = nullptr;
	int numShadowFrustums = 0;
	shadowFrustum_t shadowFrustums[6]{};
	int viewCount = 0;
	viewLight_s *viewLight = nullptr;
	areaReference_s *references = nullptr;
	kaInteraction *firstInteraction = nullptr;
	kaInteraction *lastInteraction = nullptr;
	doublePortal_s *foggedPortals = nullptr;
	kaVec3 prevOrigin = vec3_origin;
	kaMat3 prevAxis = mat3_identity;
	int prevUpdateTic = -1000;
	int lastUpdateTic = -1000;
};

// ------------------------------------------------------------ the world

// Entity and light handles stop below this.
const int MAX_DEF_HANDLES = 10001;

class kaRenderWorldLocal : public kaRenderWorld {
public:
	kaRenderWorldLocal();
	~kaRenderWorldLocal() override;

	bool InitFromMap(const char *mapName) override;

	int AddEntityDef(const renderEntity_s *re) override;
	void UpdateEntityDef(int entityHandle, const renderEntity_s *re) override;
	void FreeEntityDef(int entityHandle) override;
	const renderEntity_s *GetRenderEntity(int entityHandle) const override;
	int AddLightDef(const renderLight_s *rlight) override;
	void UpdateLightDef(int lightHandle, const renderLight_s *rlight) override;
	void FreeLightDef(int lightHandle) override;
	const renderLight_s *GetRenderLight(int lightHandle) const override;
	void GenerateAllInteractions() override;
	bool CheckAreaForPortalSky(int areaNum) override;

	void ProjectDecalOntoWorld(const kaFixedWinding &winding, const kaVec3 &projectionOrigin, bool parallel,
		float fadeDepth, const kaMaterial *material, int startTime) override;
	void ProjectDecal(int entityHandle, const kaFixedWinding &winding, const kaVec3 &projectionOrigin, bool parallel,
		float fadeDepth, const kaMaterial *material, int startTime) override;
	void ProjectOverlay(int entityHandle, const kaPlane localTextureAxis[2], const kaMaterial *material) override;
	void RemoveDecals(int entityHandle) override;

	void SetRenderView(const renderView_s *renderView) override;
	void RenderScene(const renderView_s *renderView) override;

	int NumPortals() const override;
	int FindPortal(const kaBounds &b) const override;
	void SetPortalState(int portal, int blockingBits) override;
	int GetPortalState(int portal) override;
	bool AreasAreConnected(int areaNum1, int areaNum2, portalConnection_t connection) override;
	int NumAreas() const override;
	int PointInArea(const kaVec3 &point) const override;
	int BoundsInAreas(const kaBounds &bounds, int *areas, int maxAreas) const override;
	int NumPortalsInArea(int areaNum) override;
	portalInfo_s GetPortal(int areaNum, int portalNum) override;

	guiTraceResult_s GuiTrace(int entityHandle, const kaVec3 &start, const kaVec3 &end) const override;
	bool ModelTrace(modelTrace_s &trace, int entityHandle, const kaVec3 &start, const kaVec3 &end,
		float radius) const override;
	bool Trace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end, float radius, bool skipDynamic = true,
		bool skipPlayer = false) const override;
	bool FastWorldTrace(modelTrace_s &trace, const kaVec3 &start, const kaVec3 &end) const override;
	// The part of the segment from p1 (fraction p1f) to p2 (p2f) below a node;
	// a solid child below the root is a hit.
	void RecurseProcBSP_r(modelTrace_s &trace, int parentNodeNum, int nodeNum, float p1f, float p2f, const kaVec3 &p1,
		const kaVec3 &p2) const;

	void StartWritingDemo(kaDemoFile *demo) override;
	void StopWritingDemo() override;
	bool ProcessDemoCommand(kaDemoFile *readDemo, renderView_s *demoRenderView, int *demoTimeOffset) override;

	void RegenerateWorld() override;

	void DebugClearLines(int time) override;
	void DebugLine(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, const int lifetime = 0,
		const bool depthTest = false) override;
	void DebugArrow(const kaVec4 &color, const kaVec3 &start, const kaVec3 &end, int size,
		const int lifetime = 0) override;
	void DebugWinding(const kaVec4 &color, const kaWinding &w, const kaVec3 &origin, const kaMat3 &axis,
		const int lifetime = 0, const bool depthTest = false) override;
	void DebugCircle(const kaVec4 &color, const kaVec3 &origin, const kaVec3 &dir, const float radius,
		const int numSteps, const int lifetime = 0, const bool depthTest = false) override;
	void DebugSphere(const kaVec4 &color, const kaSphere &sphere, const int lifetime = 0,
		bool depthTest = false) override;
	void DebugBounds(const kaVec4 &color, const kaBounds &bounds, const kaVec3 &org = vec3_origin,
		const int lifetime = 0) override;
	void DebugBox(const kaVec4 &color, const kaBox &box, const int lifetime = 0) override;
	void DebugFrustum(const kaVec4 &color, const kaFrustum &frustum, const bool showFromOrigin = false,
		const int lifetime = 0) override;
	void DebugCone(const kaVec4 &color, const kaVec3 &apex, const kaVec3 &dir, float radius1, float radius2,
		const int lifetime = 0) override;
	void DebugAxis(const kaVec3 &origin, const kaMat3 &axis) override;
	void DebugClearPolygons(int time) override;
	void DebugPolygon(const kaVec4 &color, const kaWinding &winding, const int lifeTime = 0,
		const bool depthTest = false) override;
	void DrawText(const char *text, const kaVec3 &origin, float scale, const kaVec4 &color, const kaMat3 &viewAxis,
		const int align = 1, const int lifetime = 0, bool depthTest = false) override;
	void DebugScreenRect(const kaVec4 &color, const kaScreenRect &rect, const viewDef_s *viewDef,
		const int lifetime = 0) override;
	// Text is not drawn: it takes no room.
	int DrawTextLength(const char *text, float scale, int len = 0) const;

	// Drops the interaction table; the interaction code then walks the lists.
	void ResizeInteractionTable();
	// Unlinks and frees every interaction of every entity definition.
	void FreeInteractions();

	// Area references.
	void AddEntityRefToArea(kaRenderEntityLocal *def, portalArea_s *area);
	void AddLightRefToArea(kaRenderLightLocal *light, portalArea_s *area);
	void PushVolumeIntoTree(kaRenderEntityLocal *def, kaRenderLightLocal *light, int numPoints,
		const kaVec3 points[]);
	// Makes sure every entity in the light's areas has an interaction with it
	// or has been culled from it.
	void CreateLightDefInteractions(kaRenderLightLocal *light);
	// Floods the current view through open portals and makes view lights and
	// view entities of what it reaches.
	void FindViewLightsAndEntities();

	// Floods through the portals.
	void FlowViewThroughPortals(const kaVec3 &origin, int numPlanes, const kaPlane *planes);
	void FloodViewThroughArea_r(const kaVec3 &origin, int areaNum, const portalStack_s *ps);
	void FlowLightThroughPortals(kaRenderLightLocal *light);
	void FloodLightThroughArea_r(kaRenderLightLocal *light, int areaNum, const portalStack_s *ps);
	// The list with every area the frustum reaches through portals from the
	// areas already in it pushed on its front.
	areaNumRef_s *FloodFrustumAreas(const kaFrustum &frustum, areaNumRef_s *areas);
	areaNumRef_s *FloodFrustumAreas_r(const kaFrustum &frustum, int areaNum, const kaBounds &bounds,
		areaNumRef_s *areas);
	// Stamps every area reachable from the area through portals that lack the
	// attribute's bit with the world's connectedAreaNum.
	void FloodConnectedAreas(portalArea_s *area, int portalAttributeIndex);
	// Opens every portal and renews all connection stamps.
	void ClearPortalStates();
	// The current view's connectedAreas: what the eye's area reaches through
	// portals that do not block views.
	void BuildConnectedAreas();
	void BuildConnectedAreas_r(int areaNum);
	// Adds the area's entity and light references to the current view.
	void AddAreaRefs(int areaNum, const portalStack_s *ps);
	void AddAreaEntityRefs(int areaNum, const portalStack_s *ps);
	void AddAreaLightRefs(int areaNum, const portalStack_s *ps);
	bool CullEntityByPortals(const kaRenderEntityLocal *entity, const portalStack_s *ps);
	bool CullLightByPortals(const kaRenderLightLocal *light, const portalStack_s *ps);
	// Whether the flood may go through one more portal from this level;
	// counts the passage.
	bool MayPassPortal(const portalStack_s *ps);
	// True when the whole opening lies deeper in the portal's fog than the
	// fog is transparent.
	bool PortalIsFoggedOut(const portal_s *p);
	kaScreenRect ScreenRectFromWinding(const kaWinding *w, const viewEntity_s *space);
	void ShowPortals();

	// The loaded map: everything of it, or only the definitions.
	void FreeWorld();
	void FreeDefs();
	// The world without a map: area 0 everywhere.
	void ClearWorld();
	// Empty reference lists and area numbers for every area.
	void SetupAreaRefs();
	// Keeps the map's models referenced through a level load.
	void TouchWorldModels();
	// One static entity per area drawing its "_area<n>" model.
	void AddWorldModelEntities();
	// The sections of a world-geometry file; an error is a drop error naming
	// the file and line.
	kaRenderModel *ParseModel(kaLexer *src);
	kaRenderModel *ParseShadowModel(kaLexer *src);
	void ParseInterAreaPortals(kaLexer *src);
	void ParseNodes(kaLexer *src);
	// the sections of a world file after its identifier, and the tree's common areas
	void ParseSections(kaLexer *src);
	// Every area a node leads to exists.
	void CheckNodeAreas(kaLexer *src);
	// Stores and answers the one area below the node, -1 for only solid, -2 for several.
	int CommonChildrenArea_r(areaNode_t *node);

	// The render demo being recorded; nothing unless this is the session's world.
	void WriteLoadMap();
	void WriteVisibleDefs(const viewDef_s *viewDef);
	void WriteRenderView(const renderView_s *renderView);
	void WriteRenderEntity(int handle, const renderEntity_s *re);
	void WriteRenderLight(int handle, const renderLight_s *light);
	void WriteFreeEntity(int handle);
	void WriteFreeLight(int handle);
	// The records of ProcessDemoCommand's file.
	void ReadRenderEntity();
	void ReadRenderLight();
	kaDemoFile *readingDemo = nullptr;

	kaStr mapName;                   // "<FREED>" once freed
	int mapTimeStamp;                // of the geometry file, -1 when none
	int procFileLength;              // bytes of the geometry file being read
	int floodPassesLeft;             // portals the running flood may still pass
	bool floodLimitWarned;           // a flood of this map stopped at a limit
	areaNode_t *areaNodes;
	int numAreaNodes;
	portalArea_s *portalAreas;
	int numPortalAreas;
	int connectedAreaNum;            // flood stamp counter
	kaScreenRect *areaScreenRect;    // per area, in the current view
	doublePortal_s *doublePortals;
	int numInterAreaPortals;
	kaList<kaRenderModel *> localModels;        // read from the geometry file
	kaList<kaRenderEntityLocal *> entityDefs;   // a freed handle leaves a null slot
	kaList<kaRenderLightLocal *> lightDefs;
	kaBlockAlloc<areaReference_s, 1024> areaReferenceAllocator;
	kaBlockAlloc<kaInteraction, 256> interactionAllocator;
	kaBlockAlloc<areaNumRef_s, 1024> areaNumRefAllocator;
	// light index x interactionTableWidth + entity index; null when absent
	kaInteraction **interactionTable;
	int interactionTableWidth;
	int interactionTableHeight;
	bool generateAllInteractionsCalled;
};

// Whether drawing the material puts anything on screen: it has stages, an
// entity GUI or a GUI of its own.
bool R_MaterialIsDrawn(const kaMaterial *material);
// The material a model surface is drawn with after the entity's skin and
// custom material: null draws nothing.
const kaMaterial *R_RemapShaderBySkin(const kaMaterial *shader, const kaDeclSkin *skin,
	const kaMaterial *customShader);
// Replaces a drawn material by the primary view's global material or by
// r_materialOverride; true when it did.
bool R_GlobalShaderOverride(const kaMaterial **shader);

// "listRenderEntityDefs" and "listRenderLightDefs" over the main world.
void R_ListRenderEntityDefs_f(const kaCmdArgs &args);
void R_ListRenderLightDefs_f(const kaCmdArgs &args);

// ------------------------------------------------------------ what the world calls

// Derived data of definitions.
void R_FreeEntityDefDerivedData(kaRenderEntityLocal *def, bool keepDecals, bool keepCachedDynamicModel);
void R_ClearEntityDefDynamicModel(kaRenderEntityLocal *def);
void R_CreateEntityRefs(kaRenderEntityLocal *def);
void R_FreeEntityDefDecals(kaRenderEntityLocal *def);
void R_FreeEntityDefOverlay(kaRenderEntityLocal *def);
void R_FreeLightDefDerivedData(kaRenderLightLocal *light);
void R_DeriveLightData(kaRenderLightLocal *light);
void R_CreateLightRefs(kaRenderLightLocal *light);
void R_CreateLightDefFogPortals(kaRenderLightLocal *light);
// Whether the light's material lets it cast shadows.
bool LightCastsShadows(const kaMaterial *shader);
// The "regenerateWorld" command: frees and rebuilds the derived data of every world.
void R_RegenerateWorld_f(const kaCmdArgs &args);

// The particle lights of the world went with its definitions: their handles
// are forgotten.
void R_ParticleLightsForgetWorld(const kaRenderWorldLocal *world);

// Entities in views.
bool R_IssueEntityDefCallback(kaRenderEntityLocal *def);
kaRenderModel *R_EntityDefDynamicModel(kaRenderEntityLocal *def);

// Views.
// Column-major local-to-world matrix of an axis (rows are the axes) and an origin.
void R_AxisToModelMatrix(const kaMat3 &axis, const kaVec3 &origin, float modelMatrix[16]);
void R_RenderView(viewDef_s *parms);
void R_SetViewMatrix(viewDef_s *viewDef);
void R_SetupViewFrustum(viewDef_s *viewDef);
void R_SetupProjection(viewDef_s *viewDef);

// The definition's record in the current view, made on first use in the view.
viewEntity_s *R_SetEntityDefViewEntity(kaRenderEntityLocal *def);
viewLight_s *R_SetLightDefViewLight(kaRenderLightLocal *light);
// Drops the entity's decals that have faded by the time.
void R_FreeEntityDefFadedDecals(kaRenderEntityLocal *def, int time);
