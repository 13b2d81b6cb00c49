// Materials: the declarations that say how a surface looks and behaves. A
// material holds its drawing stages (images, blending, colour, texture
// coordinates, programs), its sort, deform, cull mode and shadow and decal
// behaviour, the contents and surface flags the collision and game code
// read, and the expression registers that animate its numbers. Parsing
// compiles every expression into operations over the registers; drawing
// evaluates them once per surface.
#pragma once

#include <cstddef>

#include "framework/ContentsFlags.h"
#include "framework/decl/DeclManager.h"
#include "framework/services/RenderWorld.h"
#include "kalib/Str.h"
#include "renderer/material/Image.h"

class kaCinematic;
class kaLexer;
class kaNestingLevel;
class kaMegaTexture;
class kaSoundEmitter;
class kaToken;
class kaUserInterface;
struct viewDef_s;

// Expression registers: 0 the view's time, 1-12 the entity's shader
// parameters, 13-20 the view's globals, then constants and temporaries.
enum expRegister_t {
	EXP_REG_TIME = 0,
	EXP_REG_PARM0 = 1,
	EXP_REG_GLOBAL0 = 13,
	EXP_REG_NUM_PREDEFINED = 21,
};
const int MAX_EXPRESSION_REGISTERS = 4096;
const int MAX_EXPRESSION_OPS = 4096;
const int MAX_SHADER_STAGES = 256;
const int MAX_FRAGMENT_IMAGES = 8;
const int MAX_VERTEX_PARMS = 4;

enum expOpType_t {
	OP_TYPE_ADD,
	OP_TYPE_SUBTRACT,
	OP_TYPE_MULTIPLY,
	OP_TYPE_DIVIDE,
	OP_TYPE_MOD,
	OP_TYPE_TABLE,
	OP_TYPE_GT,
	OP_TYPE_GE,
	OP_TYPE_LT,
	OP_TYPE_LE,
	OP_TYPE_EQ,
	OP_TYPE_NE,
	OP_TYPE_AND,
	OP_TYPE_OR,
	OP_TYPE_SOUND,
};

// One operation: c = a op b (for a table lookup a is the table's index).
struct expressionOp_t {
	int opType;
	int a, b, c;
};

enum materialCoverage_t { MC_BAD, MC_OPAQUE, MC_PERFORATED, MC_TRANSLUCENT };

enum materialSort_t {
	SORT_SUBVIEW = -3,
	SORT_GUI = -2,
	SORT_BAD = -1,
	SORT_OPAQUE = 0,
	SORT_PORTAL_SKY = 1,
	SORT_DECAL = 2,
	SORT_FAR = 3,
	SORT_MEDIUM = 4,
	SORT_CLOSE = 5,
	SORT_ALMOST_NEAREST = 6,
	SORT_NEAREST = 7,
	SORT_POST_PROCESS = 100,
};

enum deform_t {
	DFRM_NONE,
	DFRM_SPRITE,
	DFRM_TUBE,
	DFRM_FLARE,
	DFRM_EXPAND,
	DFRM_MOVE,
	DFRM_EYEBALL,
	DFRM_PARTICLE,
	DFRM_PARTICLE2,
	DFRM_TURB,
};

enum texgen_t {
	TG_EXPLICIT,
	TG_DIFFUSE_CUBE,
	TG_REFLECT_CUBE,
	TG_SKYBOX_CUBE,
	TG_WOBBLESKY_CUBE,
	TG_SCREEN,
	TG_SCREEN2,
	TG_GLASSWARP,
};

enum dynamicImage_t {
	DI_STATIC = 0,
	DI_MIRROR_RENDER = 3,
	DI_XRAY_RENDER = 4,
	DI_REMOTE_RENDER = 5,
};

enum stageLighting_t { SL_AMBIENT, SL_BUMP, SL_DIFFUSE, SL_SPECULAR };
enum stageVertexColor_t { SVC_IGNORE, SVC_MODULATE, SVC_INVERSE_MODULATE };
enum cullType_t { CT_FRONT_SIDED, CT_BACK_SIDED, CT_TWO_SIDED };

enum materialFlags_t {
	MF_DEFAULTED = 0x1,
	MF_POLYGONOFFSET = 0x2,
	MF_NOSHADOWS = 0x4,
	MF_FORCESHADOWS = 0x8,
	MF_NOSELFSHADOW = 0x10,
	MF_NOPORTALFOG = 0x20,
};

// Surface bits as the collision and game code read them; the contents bits
// are in framework/ContentsFlags.h.
enum {
	SURF_TYPE_MASK = 0xF,
	SURF_NODAMAGE = 0x10,
	SURF_SLICK = 0x20,
	SURF_COLLISION = 0x40,
	SURF_LADDER = 0x80,
	SURF_NOIMPACT = 0x100,
	SURF_NOSTEPS = 0x200,
	SURF_DISCRETE = 0x400,
	SURF_NOFRAGMENT = 0x800,
	SURF_NULLNORMAL = 0x1000,
};

// The draw-state word of a stage.
enum {
	GLS_SRCBLEND_ONE = 0x0,
	GLS_SRCBLEND_ZERO = 0x1,
	GLS_SRCBLEND_DST_COLOR = 0x3,
	GLS_SRCBLEND_ONE_MINUS_DST_COLOR = 0x4,
	GLS_SRCBLEND_SRC_ALPHA = 0x5,
	GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA = 0x6,
	GLS_SRCBLEND_DST_ALPHA = 0x7,
	GLS_SRCBLEND_ONE_MINUS_DST_ALPHA = 0x8,
	GLS_SRCBLEND_ALPHA_SATURATE = 0x9,
	GLS_SRCBLEND_BITS = 0xF,
	GLS_DSTBLEND_ZERO = 0x0,
	GLS_DSTBLEND_ONE = 0x20,
	GLS_DSTBLEND_SRC_COLOR = 0x30,
	GLS_DSTBLEND_ONE_MINUS_SRC_COLOR = 0x40,
	GLS_DSTBLEND_SRC_ALPHA = 0x50,
	GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA = 0x60,
	GLS_DSTBLEND_DST_ALPHA = 0x70,
	GLS_DSTBLEND_ONE_MINUS_DST_ALPHA = 0x80,
	GLS_DSTBLEND_BITS = 0xF0,
	GLS_DEPTHMASK = 0x100,
	GLS_REDMASK = 0x200,
	GLS_GREENMASK = 0x400,
	GLS_BLUEMASK = 0x800,
	GLS_ALPHAMASK = 0x1000,
	GLS_COLORMASK = GLS_REDMASK | GLS_GREENMASK | GLS_BLUEMASK,
	GLS_DEPTHFUNC_ALWAYS = 0x10000,
	GLS_DEPTHFUNC_EQUAL = 0x20000,
};

struct decalInfo_t {
	int stayTime;  // milliseconds
	int fadeTime;
	float start[4];
	float end[4];
};

struct textureStage_t {
	kaCinematic *cinematic;  // owned
	kaImage *image;
	int texGen;
	bool hasMatrix;
	int matrix[2][3];  // registers: s' = m00 s + m01 t + m02, t' likewise
	int dynamicImage;
	int dynamicWidth, dynamicHeight;  // of a dynamic image's render
	int lastRenderFrame;
};

struct newShaderStage_t {
	int vertexProgram;
	int stageProgram;
	int vertexParmCount;
	int vertexParms[MAX_VERTEX_PARMS][4];
	int fragmentProgram;
	int fragmentMapCount;
	kaImage *fragmentMaps[MAX_FRAGMENT_IMAGES];
	kaMegaTexture *megaTexture;  // owned
};

struct shaderStage_t {
	int conditionRegister;  // skipped while 0
	int lighting;
	int drawState;
	int colorRegisters[4];
	bool hasAlphaTest;
	int alphaTestRegister;
	textureStage_t texture;
	int vertexColor;
	bool ignoreAlphaTest;
	float privatePolygonOffset;
	newShaderStage_t *newStage;  // owned; null for a fixed stage
};

// The scratch of one running Parse.
struct materialParseData_t {
	bool isTemporary[MAX_EXPRESSION_REGISTERS];
	float registerValues[MAX_EXPRESSION_REGISTERS];
	expressionOp_t ops[MAX_EXPRESSION_OPS];
	shaderStage_t stages[MAX_SHADER_STAGES];
	bool allConstant;
	bool forceOverlays;
	int expressionDepth;  // nesting of the expression being compiled
};

class kaMaterial : public kaDecl {
public:
	kaMaterial();
	~kaMaterial() override;
	kaMaterial(const kaMaterial &) = delete;
	kaMaterial &operator=(const kaMaterial &) = delete;

	bool SetDefaultText() override;
	const char *DefaultDefinition() const override;
	bool Parse(const char *text, const int textLength) override;
	void FreeData() override;
	size_t Size() const override { return sizeof(kaMaterial); }
	void Print() const override;
	virtual const char *ImageName() const;

	bool Save(const char *fileName = nullptr);
	void AddReference() const;
	kaImage *GetEditorImage() const;
	int GetImageWidth() const;
	int GetImageHeight() const;
	int CinematicLength() const;
	void UpdateCinematic(int time) const;
	void CloseCinematic() const;
	void ResetCinematicTime(int time) const;
	const float *ConstantRegisters() const;
	void SetImageClassifications(int tag) const;
	const shaderStage_t *GetBumpStage() const;
	void ReloadImages(bool force) const;
	kaUserInterface *SetGui(const char *name) const;

	// Fills registers[0 .. registerCount-1] for one surface.
	void EvaluateRegisters(float *registers, const float shaderParms[MAX_ENTITY_SHADER_PARMS], const viewDef_s *view,
		kaSoundEmitter *soundEmitter = nullptr) const;
	bool CheckSurfaceParm(kaToken *token);

	// The fields, in the order of the record.
	kaStr description;
	kaStr renderBumpArgs;
	kaImage *lightFalloffImage;
	int entityGuiSlot;
	mutable kaUserInterface *gui;
	bool noFog;
	int spectrum;
	float polygonOffset;
	int contentsFlags;
	int surfaceFlags;
	int materialFlags;
	decalInfo_t decal;
	float sort;
	int deformKind;
	int materialTexGen;
	int deformRegisters[4];
	const kaDecl *deformDeclaration;
	int wobbleSkyRegisters[4];
	int coverage;
	int cullType;
	bool createBackSides;
	bool fogLight;
	bool blendLight;
	bool ambientLight;
	bool unsmoothedTangents;
	bool needsSubview;
	bool allowOverlays;
	int opCount;
	expressionOp_t *ops;
	int registerCount;
	float *registerValues;
	float *constantRegisters;
	int stageCount;
	int ambientStageCount;
	shaderStage_t *stages;
	materialParseData_t *parseData;
	float surfaceArea;
	kaStr editorImageName;
	mutable kaImage *editorImage;
	float editorAlpha;
	mutable int referenceCount;
	bool suppressInSubview;
	bool portalSky;
	bool readsFramebuffer;

private:
	void CommonInit();
	void ParseMaterial(kaLexer &src);
	bool MatchToken(kaLexer &src, const char *match);
	void ParseSort(kaLexer &src);
	void ParseDecalInfo(kaLexer &src);
	void ParseDeform(kaLexer &src);
	void ParseStage(kaLexer &src, textureRepeat_t trpDefault);
	void ParseBlend(kaLexer &src, shaderStage_t *stage);
	int NameToSrcBlendMode(const kaStr &name);
	int NameToDstBlendMode(const kaStr &name);
	void ParseVertexParm(kaLexer &src, newShaderStage_t *newStage);
	void ParseFragmentMap(kaLexer &src, newShaderStage_t *newStage);
	void MultiplyTextureMatrix(textureStage_t *ts, int registers[2][3]);
	void ClearStage(shaderStage_t *ss);
	void AddImplicitStages(textureRepeat_t trpDefault);
	void SortInteractionStages();
	// Parses a generated stage text through a second lexer.
	void ParseGeneratedStage(const char *text, const char *sourceName, textureRepeat_t trpDefault);
	void DeriveAfterParse();
	void SetDefaulted() { materialFlags |= MF_DEFAULTED; }

public:
	// The expression compiler (also used by the tests of its operation lists).
	int GetExpressionConstant(float f);
	int GetExpressionTemporary();
	expressionOp_t *GetExpressionOp();
	int EmitOp(int a, int b, expOpType_t opType);
	bool ExpressionDepthAllowed(kaLexer &src, const kaNestingLevel &level);
	int ParseEmitOp(kaLexer &src, int a, expOpType_t opType, int priority);
	int ParseTerm(kaLexer &src);
	int ParseExpressionPriority(kaLexer &src, int priority);
	int ParseExpression(kaLexer &src);
	void CheckForConstantRegisters();
	// Starts an expression scratch without a Parse (for the tests).
	void BeginExpressions(materialParseData_t *scratch);
};

// The lexer flags of material text and of generated stage texts.
const int MATERIAL_LEXER_FLAGS = 0x189C;
const int MATERIAL_STAGE_LEXER_FLAGS = 0x9C;

// The names Print shows for the operation types.
extern const char *const opNames[OP_TYPE_SOUND];
