// The material object: its defaults, the small operations the renderer, the
// GUI windows and the game call on a parsed material, and the material-level
// grammar with the values derived after the text. Expressions are in
// MaterialExpr.cpp, the stage grammar in MaterialStage.cpp.
#include "renderer/material/Material.h"

#include <climits>
#include <cstdlib>
#include <cstring>

#include "framework/services/UserInterface.h"
#include "kalib/Heap.h"
#include "kalib/Lexer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "renderer/FrameData.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/backend/BackEnd.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/ImageProgram.h"
#include "renderer/material/MegaTexture.h"

namespace {

// A row of the surface-parameter table.
struct infoParm_t {
	// A row adds its surface flags and contents to the material; clearSolid then takes away the
	// solid contents that CommonInit sets by default.
	const char *name;
	bool clearSolid;
	int surfaceFlags;
	int contents;
};

// CheckSurfaceParm stops at the first matching name. The rows from metal to surftype15 hold a
// surface type number, not a flag bit, so two of them must not be combined.
const infoParm_t infoParms[] = {
	{"solid", false, 0, CONTENTS_SOLID},
	{"water", true, 0, CONTENTS_WATER},
	{"playerclip", false, 0, CONTENTS_PLAYERCLIP},
	{"monsterclip", false, 0, CONTENTS_MONSTERCLIP},
	{"moveableclip", false, 0, CONTENTS_MOVEABLECLIP},
	{"ikclip", false, 0, CONTENTS_IKCLIP},
	{"blood", false, 0, CONTENTS_BLOOD},
	{"trigger", false, 0, CONTENTS_TRIGGER},
	{"aassolid", false, 0, CONTENTS_AAS_SOLID},
	{"aasobstacle", false, 0, CONTENTS_AAS_OBSTACLE},
	{"flashlight_trigger", false, 0, CONTENTS_FLASHLIGHT_TRIGGER},
	{"nonsolid", true, 0, 0},
	{"nullNormal", false, SURF_NULLNORMAL, 0},
	{"areaportal", true, 0, CONTENTS_AREAPORTAL},
	{"qer_nocarve", true, 0, CONTENTS_NOCSG},
	{"discrete", true, SURF_DISCRETE, 0},
	{"noFragment", false, SURF_NOFRAGMENT, 0},
	{"slick", false, SURF_SLICK, 0},
	{"collision", false, SURF_COLLISION, 0},
	{"noimpact", false, SURF_NOIMPACT, 0},
	{"nodamage", false, SURF_NODAMAGE, 0},
	{"ladder", false, SURF_LADDER, 0},
	{"nosteps", false, SURF_NOSTEPS, 0},
	{"metal", false, 1, 0},
	{"stone", false, 2, 0},
	{"flesh", false, 3, 0},
	{"wood", false, 4, 0},
	{"cardboard", false, 5, 0},
	{"liquid", false, 6, 0},
	{"glass", false, 7, 0},
	{"plastic", false, 8, 0},
	{"ricochet", false, 9, 0},
	{"surftype10", false, 10, 0},
	{"surftype11", false, 11, 0},
	{"surftype12", false, 12, 0},
	{"surftype13", false, 13, 0},
	{"surftype14", false, 14, 0},
	{"surftype15", false, 15, 0},
};

// Tells whether either blend factor uses destination alpha. DeriveAfterParse counts such a stage
// as reading the framebuffer even if it samples no framebuffer image.
bool ReadsDestinationAlpha(int drawState) {
	const int src = drawState & GLS_SRCBLEND_BITS, dst = drawState & GLS_DSTBLEND_BITS;
	return src == GLS_SRCBLEND_DST_ALPHA || src == GLS_SRCBLEND_ONE_MINUS_DST_ALPHA ||
		dst == GLS_DSTBLEND_DST_ALPHA || dst == GLS_DSTBLEND_ONE_MINUS_DST_ALPHA;
}

}  // namespace

// Parse calls CommonInit again, so the fields set here and not there keep their values when a
// material is parsed anew.
kaMaterial::kaMaterial() {
	CommonInit();
	surfaceArea = 0.0f;
	deformDeclaration = nullptr;
	memset(wobbleSkyRegisters, 0, sizeof(wobbleSkyRegisters));
	parseData = nullptr;
}

kaMaterial::~kaMaterial() {}

// Puts the fields back to their values before a parse. The arrays are dropped, not freed, so
// FreeData has to run first on a material that already owns some.
void kaMaterial::CommonInit() {
	description = "<none>";
	renderBumpArgs = "";
	lightFalloffImage = nullptr;
	entityGuiSlot = 0;
	gui = nullptr;
	noFog = false;
	spectrum = 0;
	polygonOffset = 0.0f;
	contentsFlags = CONTENTS_SOLID;
	surfaceFlags = 0;
	materialFlags = 0;
	// Milliseconds, 10 s and 4 s; ParseDecalInfo converts the seconds in the text to the same
	// unit.
	decal.stayTime = 10000;
	decal.fadeTime = 4000;
	for (int i = 0; i < 4; i++) {
		decal.start[i] = 1.0f;
		decal.end[i] = 0.0f;
	}
	// SORT_BAD here and MC_BAD below mean that the text has not chosen a value. DeriveAfterParse
	// replaces whatever is still at these marks.
	sort = SORT_BAD;
	deformKind = DFRM_NONE;
	materialTexGen = TG_EXPLICIT;
	memset(deformRegisters, 0, sizeof(deformRegisters));
	coverage = MC_BAD;
	cullType = CT_FRONT_SIDED;
	createBackSides = false;
	fogLight = blendLight = ambientLight = false;
	unsmoothedTangents = false;
	needsSubview = false;
	allowOverlays = true;
	opCount = 0;
	ops = nullptr;
	registerCount = 0;
	registerValues = nullptr;
	constantRegisters = nullptr;
	stageCount = 0;
	ambientStageCount = 0;
	stages = nullptr;
	editorImage = nullptr;
	editorAlpha = 1.0f;
	referenceCount = 0;
	suppressInSubview = false;
	portalSky = false;
	readsFramebuffer = false;
}

// Releases what the stages own before the stage array itself, since the pointers are reached
// through it. Images are left alone. The counts keep their values, so nothing may walk the stages
// afterwards until CommonInit has reset them.
void kaMaterial::FreeData() {
	if (stages) {
		for (int i = 0; i < stageCount; i++) {
			delete stages[i].texture.cinematic;
			stages[i].texture.cinematic = nullptr;
			if (stages[i].newStage) {
				delete stages[i].newStage->megaTexture;
				// The megaTexture goes first because its pointer lives inside the newStage block.
				Mem_Free(stages[i].newStage);
				stages[i].newStage = nullptr;
			}
		}
		R_StaticFree(stages);
		stages = nullptr;
	}
	materialTexGen = TG_EXPLICIT;
	R_StaticFree(registerValues);
	registerValues = nullptr;
	R_StaticFree(constantRegisters);
	constantRegisters = nullptr;
	R_StaticFree(ops);
	ops = nullptr;
}

const char *kaMaterial::ImageName() const {
	if (stageCount == 0 || !stages[0].texture.image) {
		return "_scratch";
	}
	return stages[0].texture.image->name.c_str();
}

void kaMaterial::Print() const {
	// Starts after the predefined registers, so the list shows just those the material added.
	for (int i = EXP_REG_NUM_PREDEFINED; i < registerCount; i++) {
		common->Printf("register %i: %f\n", i, registerValues[i]);
	}
	common->Printf("\n");
	for (int i = 0; i < opCount; i++) {
		const expressionOp_t &op = ops[i];
		if (op.opType == OP_TYPE_TABLE) {
			// For a table lookup op.a is the index of a table declaration, not a register; op.b is
			// the register or value index used as subscript.
			const kaDecl *table = declManager->DeclByIndex(DECL_TABLE, op.a, false);
			common->Printf("%i = %s[ %i ]\n", op.c, table ? table->GetName() : "?", op.b);
		} else if (op.opType >= 0 && op.opType < OP_TYPE_SOUND) {
			common->Printf("%i = %i %s %i\n", op.c, op.a, opNames[op.opType], op.b);
		} else {
			// the sound operation has no name in the table
			common->Printf("%i = sound\n", op.c);
		}
	}
}

// The file name argument is ignored: the text goes back to the source file it came from.
bool kaMaterial::Save(const char *) {
	return ReplaceSourceFileText();
}

// Raises the use count of each stage's image along with the material's own; an image shared by two
// stages goes up by two.
void kaMaterial::AddReference() const {
	referenceCount++;
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].texture.image) {
			stages[i].texture.image->useCount++;
		}
	}
}

// Picks the editor picture once and caches it. The order is the image named by qer_editorimage,
// the first diffuse stage's image, the first stage's image and last "_default".
kaImage *kaMaterial::GetEditorImage() const {
	if (editorImage) {
		return editorImage;
	}
	if (editorImageName.Length()) {
		editorImage = globalImages->ImageFromFile(editorImageName.c_str(), TF_DEFAULT, true, TR_REPEAT, TD_DEFAULT);
	} else {
		for (int i = 0; i < stageCount; i++) {
			if (stages[i].lighting == SL_DIFFUSE) {
				editorImage = stages[i].texture.image;
				break;
			}
		}
		// Also reached when the diffuse stage found above has no image.
		if (!editorImage && stageCount) {
			editorImage = stages[0].texture.image;
		}
	}
	if (!editorImage) {
		editorImage = globalImages->GetImage("_default");
	}
	return editorImage;
}

// A material without a first-stage image (a GUI may name one that has no
// stage at all) answers 0.
int kaMaterial::GetImageWidth() const {
	return stageCount && stages[0].texture.image ? stages[0].texture.image->uploadedWidth : 0;
}

int kaMaterial::GetImageHeight() const {
	return stageCount && stages[0].texture.image ? stages[0].texture.image->uploadedHeight : 0;
}

// The first stage alone is asked, so a cinematic in a later stage still gives 0.
int kaMaterial::CinematicLength() const {
	if (!stageCount || !stages[0].texture.cinematic) {
		return 0;
	}
	return stages[0].texture.cinematic->AnimationLength();
}

// The time argument is ignored; the clock is the primary view's. Without a current back-end view
// or a primary view there is no time to use, and nothing happens.
void kaMaterial::UpdateCinematic(int) const {
	if (!stageCount || !stages[0].texture.cinematic || !backEnd.viewDef || !tr.primaryView) {
		return;
	}
	stages[0].texture.cinematic->ImageForTime(tr.primaryView->renderView.time);
}

void kaMaterial::CloseCinematic() const {
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].texture.cinematic) {
			stages[i].texture.cinematic->Close();
			delete stages[i].texture.cinematic;
			// Cleared so that FreeData does not delete the cinematic again and the other cinematic
			// methods see that none is left.
			stages[i].texture.cinematic = nullptr;
		}
	}
}

void kaMaterial::ResetCinematicTime(int time) const {
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].texture.cinematic) {
			stages[i].texture.cinematic->ResetTime(time);
		}
	}
}

// Null when r_useConstantMaterials is 0 or when the material has no constant registers, so a
// caller must be ready to work without them.
const float *kaMaterial::ConstantRegisters() const {
	return r_useConstantMaterials.GetInteger() ? constantRegisters : nullptr;
}

void kaMaterial::SetImageClassifications(int tag) const {
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].texture.image) {
			stages[i].texture.image->SetClassification(tag);
		}
	}
}

// The first bump stage wins. The pointer leads into the stage array and is good until FreeData.
const shaderStage_t *kaMaterial::GetBumpStage() const {
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].lighting == SL_BUMP) {
			return &stages[i];
		}
	}
	return nullptr;
}

void kaMaterial::ReloadImages(bool force) const {
	for (int i = 0; i < stageCount; i++) {
		// A stage with a newStage reloads its fragment maps in place of texture.image; empty map
		// slots are skipped.
		if (stages[i].newStage) {
			for (int j = 0; j < stages[i].newStage->fragmentMapCount; j++) {
				if (stages[i].newStage->fragmentMaps[j]) {
					stages[i].newStage->fragmentMaps[j]->Reload(false, force);
				}
			}
		} else if (stages[i].texture.image) {
			stages[i].texture.image->Reload(false, force);
		}
	}
}

// Replaces any gui that a guisurf keyword set during the parse.
kaUserInterface *kaMaterial::SetGui(const char *name) const {
	gui = uiManager->FindGui(name, true, false, true);
	return gui;
}

// ------------------------------------------------------------ default texts

bool kaMaterial::SetDefaultText() {
	// The material's own name serves as its image name: textures/a gets a single blended, clamped
	// stage with map "textures/a". The quotes keep a name with spaces in one piece.
	char text[2048];
	kaStr::snPrintf(text, sizeof(text),
		"material %s // IMPLICITLY GENERATED\n{\n{\nblend blend\ncolored\nmap \"%s\"\nclamp\n}\n}\n", GetName(),
		GetName());
	SetText(text);
	return true;
}

// Draws the built-in "_default" image, so unlike SetDefaultText it does not depend on an image
// named after the material.
const char *kaMaterial::DefaultDefinition() const {
	return "{\n\t{\n\t\tblend\tblend\n\t\tmap\t\t_default\n\t}\n}";
}

// ------------------------------------------------------------ parse flow

bool kaMaterial::CheckSurfaceParm(kaToken *token) {
	for (const infoParm_t &parm : infoParms) {
		if (token->Icmp(parm.name)) {
			continue;
		}
		// Contents add up over several keywords. The return value tells ParseMaterial whether the
		// word was a surface parameter or has to be tried against the other keywords.
		contentsFlags |= parm.contents;
		// The type is a number inside the flag word. With metal (1) followed by wood (4), a plain
		// OR would give 5, which is cardboard.
		if (parm.surfaceFlags & SURF_TYPE_MASK) {
			// a surface type replaces the earlier one
			surfaceFlags &= ~SURF_TYPE_MASK;
		}
		surfaceFlags |= parm.surfaceFlags;
		if (parm.clearSolid) {
			contentsFlags &= ~CONTENTS_SOLID;
		}
		return true;
	}
	return false;
}

// A mismatch marks the material as defaulted, and that flag ends the loop in ParseMaterial.
bool kaMaterial::MatchToken(kaLexer &src, const char *match) {
	if (!src.ExpectTokenString(match)) {
		SetDefaulted();
		return false;
	}
	return true;
}

bool kaMaterial::Parse(const char *text, const int textLength) {
	// Control runs from the keyword loop in ParseMaterial, through DeriveAfterParse, to arrays cut
	// to size. The grammar writes into a scratch block reached through parseData, which exists
	// just for the length of this call.
	kaLexer src;
	src.SetFlags(MATERIAL_LEXER_FLAGS);
	src.LoadMemory(text, textLength, GetFileName(), GetLineNum());
	src.SkipUntilString("{");

	// Has to come before ParseMaterial, because the keywords change these defaults instead of
	// setting each field themselves.
	CommonInit();
	materialParseData_t *scratch = static_cast<materialParseData_t *>(Mem_Alloc(int(sizeof(materialParseData_t))));
	// Zeroed so that forceOverlays starts false.
	memset(scratch, 0, sizeof(*scratch));
	parseData = scratch;

	ParseMaterial(src);

	// the file-copying mode must see the editor image
	if (cvarSystem->GetCVarInteger("fs_copyFiles") && !editorImage && editorImageName.Length()) {
		GetEditorImage();
	}
	// Runs before the stages are copied, since it still changes their draw states in the scratch
	// block.
	DeriveAfterParse();

	stages = nullptr;
	if (stageCount) {
		stages = static_cast<shaderStage_t *>(R_StaticAlloc(int(sizeof(shaderStage_t)) * stageCount));
		// A plain byte copy: cinematic and newStage pointers pass to the new array, which owns
		// them from here on, so the scratch block is later freed without deleting them.
		memcpy(stages, parseData->stages, sizeof(shaderStage_t) * size_t(stageCount));
	}
	if (opCount) {
		ops = static_cast<expressionOp_t *>(R_StaticAlloc(int(sizeof(expressionOp_t)) * opCount));
		memcpy(ops, parseData->ops, sizeof(expressionOp_t) * size_t(opCount));
	}
	if (registerCount) {
		registerValues = static_cast<float *>(R_StaticAlloc(int(sizeof(float)) * registerCount));
		memcpy(registerValues, parseData->registerValues, sizeof(float) * size_t(registerCount));
	}
	// The first stage with a texgen sets it for the whole material; ParseMaterial has already
	// warned if others differ.
	for (int i = 0; i < stageCount; i++) {
		if (stages[i].texture.texGen != TG_EXPLICIT) {
			materialTexGen = stages[i].texture.texGen;
			break;
		}
	}
	CheckForConstantRegisters();
	// Cleared before the block is freed, so the member does not point at released memory.
	parseData = nullptr;
	Mem_Free(scratch);

	// Checked last, so that a failed parse also frees its scratch block before the material turns
	// into the default one.
	if (materialFlags & MF_DEFAULTED) {
		MakeDefault();
		return false;
	}
	return true;
}

// Steps 5 to 13 of a parse: the values derived from the stages and keywords.
void kaMaterial::DeriveAfterParse() {
	// The order matters: coverage decides the fallback sort, a framebuffer read may then override
	// both, and the draw states and overlay rule use the final values.
	shaderStage_t *parsed = parseData->stages;
	ambientStageCount = 0;
	for (int i = 0; i < stageCount; i++) {
		if (parsed[i].lighting == SL_AMBIENT) {
			ambientStageCount++;
		}
	}
	// Both ways to need a subview are covered: the sort given by mirror or "sort subview", and a
	// stage with a dynamic image.
	needsSubview = sort == SORT_SUBVIEW;
	for (int i = 0; i < stageCount; i++) {
		if (parsed[i].texture.dynamicImage) {
			needsSubview = true;
		}
	}

	if (coverage == MC_BAD) {
		// No keyword chose the coverage. No stages means nothing to draw, hence translucent; at
		// least one non-ambient stage means a lit surface, hence opaque; otherwise the first
		// stage's blend decides.
		if (stageCount == 0) {
			coverage = MC_TRANSLUCENT;
		} else if (ambientStageCount != stageCount) {
			coverage = MC_OPAQUE;
		} else {
			const int src = parsed[0].drawState & GLS_SRCBLEND_BITS, dst = parsed[0].drawState & GLS_DSTBLEND_BITS;
			// A stage hides what lies behind it when the destination factor is zero and the source
			// factor does not use the destination. Blending one with zero is opaque, one with one
			// is translucent.
			const bool blended = dst != GLS_DSTBLEND_ZERO || src == GLS_SRCBLEND_DST_COLOR ||
				src == GLS_SRCBLEND_ONE_MINUS_DST_COLOR || src == GLS_SRCBLEND_DST_ALPHA ||
				src == GLS_SRCBLEND_ONE_MINUS_DST_ALPHA;
			coverage = blended ? MC_TRANSLUCENT : MC_OPAQUE;
		}
	}
	float fallbackSort;
	if (coverage == MC_TRANSLUCENT) {
		// Translucent surfaces cast no shadows, while the other branch adds the opaque contents
		// flag.
		materialFlags |= MF_NOSHADOWS;
		editorAlpha = 0.5f;
		fallbackSort = SORT_MEDIUM;
	} else {
		contentsFlags |= CONTENTS_OPAQUE;
		editorAlpha = 1.0f;
		fallbackSort = SORT_OPAQUE;
	}
	// An explicit sort is kept. Otherwise polygonOffset puts the surface among the decals,
	// whatever its coverage.
	if (sort == SORT_BAD) {
		sort = (materialFlags & MF_POLYGONOFFSET) ? float(SORT_DECAL) : fallbackSort;
	}

	kaImage *currentRender = globalImages->GetImage("_currentRender");
	readsFramebuffer = false;
	bool scanned = false;
	for (int i = 0; i < stageCount; i++) {
		// The null test matters: without it a stage that has no image would match a missing
		// "_currentRender".
		bool reads = currentRender && parsed[i].texture.image == currentRender;
		if (parsed[i].newStage) {
			for (int j = 0; j < parsed[i].newStage->fragmentMapCount; j++) {
				reads |= currentRender && parsed[i].newStage->fragmentMaps[j] == currentRender;
			}
		}
		// Sampling the rendered picture means drawing after it, so the sort moves to post-process,
		// even over a sort from the text, except for a portal sky. The shadow and contents flags
		// chosen above stay as they were.
		if (reads && !scanned) {
			scanned = true;
			if (sort != SORT_PORTAL_SKY) {
				coverage = MC_TRANSLUCENT;
				sort = SORT_POST_PROCESS;
			}
		}
		readsFramebuffer |= reads || ReadsDestinationAlpha(parsed[i].drawState);
	}

	// Post-process stages keep the draw state they were parsed with.
	if (sort != SORT_POST_PROCESS) {
		for (int i = 0; i < stageCount; i++) {
			if (coverage == MC_TRANSLUCENT || parsed[i].ignoreAlphaTest) {
				parsed[i].drawState |= GLS_DEPTHMASK;
			} else {
				// Opaque stages also get the equal depth test, so they draw just where their own
				// depth is already in the buffer. Stages with ignoreAlphaTest go without it.
				parsed[i].drawState |= GLS_DEPTHFUNC_EQUAL | GLS_DEPTHMASK;
			}
		}
	}

	// Decided here and not in the keyword loop, so forceOverlays beats noOverlays in either order.
	// The second branch can only switch overlays off, so noOverlays survives it.
	if (parseData->forceOverlays) {
		allowOverlays = true;
	} else if ((stageCount == 0 && !entityGuiSlot && !gui) || coverage != MC_OPAQUE ||
		(surfaceFlags & SURF_NOIMPACT)) {
		allowOverlays = false;
	}
}

void kaMaterial::ParseMaterial(kaLexer &src) {
	// Reads keywords up to the closing brace. SetDefaulted, called at some depth by a stage or
	// expression, ends the loop at its next test, while an unknown word or the end of the text
	// returns at once.
	kaToken token;
	BeginExpressions(parseData);
	// The clamp keywords change this for the stages that follow them, so their place in the text
	// matters.
	textureRepeat_t trpDefault = TR_REPEAT;
	while (!(materialFlags & MF_DEFAULTED)) {
		if (!src.ExpectAnyToken(&token)) {
			SetDefaulted();
			return;
		}
		if (token == "}") {
			break;
		}
		if (!token.Icmp("qer_editorimage")) {
			if (src.ReadTokenOnLine(&token)) {
				editorImageName = token.c_str();
			}
			// Just the first token is kept as the name; the rest of the line is dropped so that it
			// is not read as keywords.
			src.SkipRestOfLine();
		} else if (!token.Icmp("description")) {
			if (src.ReadTokenOnLine(&token)) {
				description = token.c_str();
			}
		} else if (CheckSurfaceParm(&token)) {
		} else if (!token.Icmp("polygonOffset")) {
			materialFlags |= MF_POLYGONOFFSET;
			// Without a value the offset is 1; a token that is not a number gives 0. The flag is
			// set either way and affects the fallback sort.
			if (!src.ReadTokenOnLine(&token)) {
				polygonOffset = 1.0f;
			} else {
				polygonOffset = token.type == TT_NUMBER ? token.GetFloatValue() : 0.0f;
			}
		} else if (!token.Icmp("noShadows")) {
			materialFlags |= MF_NOSHADOWS;
		} else if (!token.Icmp("suppressInSubview")) {
			suppressInSubview = true;
		} else if (!token.Icmp("portalSky")) {
			portalSky = true;
		} else if (!token.Icmp("noSelfShadow")) {
			materialFlags |= MF_NOSELFSHADOW;
		} else if (!token.Icmp("noPortalFog")) {
			materialFlags |= MF_NOPORTALFOG;
		} else if (!token.Icmp("forceShadows")) {
			materialFlags |= MF_FORCESHADOWS;
		} else if (!token.Icmp("noOverlays")) {
			allowOverlays = false;
		} else if (!token.Icmp("forceOverlays")) {
			parseData->forceOverlays = true;
		} else if (!token.Icmp("translucent")) {
			coverage = MC_TRANSLUCENT;
		} else if (!token.Icmp("zeroclamp") || !token.Icmp("alphazeroclamp")) {
			trpDefault = TR_CLAMP_TO_ZERO;
		} else if (!token.Icmp("clamp")) {
			trpDefault = TR_CLAMP;
		} else if (!token.Icmp("forceOpaque")) {
			coverage = MC_OPAQUE;
		} else if (!token.Icmp("twoSided")) {
			// Also used by the sprite, tube and flare deforms; it may still be traded for created
			// back sides once all stages are known.
			cullType = CT_TWO_SIDED;
			materialFlags |= MF_NOSHADOWS;
		} else if (!token.Icmp("backSided")) {
			cullType = CT_BACK_SIDED;
			materialFlags |= MF_NOSHADOWS;
		} else if (!token.Icmp("fogLight")) {
			fogLight = true;
		} else if (!token.Icmp("blendLight")) {
			blendLight = true;
		} else if (!token.Icmp("ambientLight")) {
			ambientLight = true;
		} else if (!token.Icmp("mirror")) {
			// A later sort keyword would replace this and with it the subview that
			// DeriveAfterParse takes from it.
			sort = SORT_SUBVIEW;
			coverage = MC_OPAQUE;
		} else if (!token.Icmp("noFog")) {
			noFog = true;
		} else if (!token.Icmp("unsmoothedTangents")) {
			unsmoothedTangents = true;
		} else if (!token.Icmp("lightFalloffImage")) {
			// The returned text sits in a buffer that the next such call overwrites, so it is used
			// right away.
			const char *program = R_ParsePastImageProgram(src);
			lightFalloffImage = globalImages->ImageFromFile(program, TF_DEFAULT, false, TR_CLAMP, TD_DEFAULT);
		} else if (!token.Icmp("guisurf")) {
			if (src.ReadTokenOnLine(&token)) {
				// entity, entity2 and entity3 choose one of three slots, whose gui is not looked
				// up here; another word names a gui that belongs to the material.
				if (!token.Icmp("entity")) {
					entityGuiSlot = 1;
				} else if (!token.Icmp("entity2")) {
					entityGuiSlot = 2;
				} else if (!token.Icmp("entity3")) {
					entityGuiSlot = 3;
				} else {
					gui = uiManager->FindGui(token.c_str(), true, false, false);
				}
			}
		} else if (!token.Icmp("sort")) {
			ParseSort(src);
		} else if (!token.Icmp("spectrum")) {
			if (src.ReadTokenOnLine(&token)) {
				spectrum = atoi(token.c_str());
			}
		} else if (!token.Icmp("deform")) {
			ParseDeform(src);
		} else if (!token.Icmp("decalInfo")) {
			ParseDecalInfo(src);
		} else if (!token.Icmp("renderbump")) {
			src.ParseRestOfLine(renderBumpArgs);
		} else if (!token.Icmp("diffusemap") || !token.Icmp("specularmap") || !token.Icmp("bumpmap")) {
			kaStr keyword = token.c_str();
			keyword.ToLower();
			// Formatted into a local buffer before the stage is parsed, because a further image
			// program would overwrite the returned text. For bumpmap textures/a the stage reads
			// "blend bumpmap", "map textures/a" and "}".
			const char *program = R_ParsePastImageProgram(src);
			char text[1024];
			kaStr::snPrintf(text, sizeof(text), "blend %s\nmap %s\n}\n", keyword.c_str(), program);
			ParseGeneratedStage(text, keyword.c_str(), trpDefault);
		} else if (!token.Icmp("DECAL_MACRO")) {
			// Shorthand for a decal: its sort, an offset of 1, not solid, discrete and without
			// shadows.
			sort = SORT_DECAL;
			polygonOffset = 1.0f;
			contentsFlags &= ~CONTENTS_SOLID;
			surfaceFlags |= SURF_DISCRETE;
			materialFlags |= MF_POLYGONOFFSET | MF_NOSHADOWS;
		} else if (token == "{") {
			ParseStage(src, trpDefault);
		} else {
			common->Warning("unknown general material parameter '%s' in '%s'", token.c_str(), GetName());
			SetDefaulted();
			return;
		}
	}

	// Comes before the sort so that an added bump or diffuse stage is moved to its place among the
	// others. The clamp keywords do not reach the added stages.
	AddImplicitStages(TR_REPEAT);
	SortInteractionStages();

	shaderStage_t *parsed = parseData->stages;
	// Two-sided drawing is kept just for plain ambient stages. With an interaction stage or a
	// texgen, the surface becomes front-sided and asks for created back sides.
	if (cullType == CT_TWO_SIDED) {
		for (int i = 0; i < stageCount; i++) {
			if (parsed[i].lighting != SL_AMBIENT || parsed[i].texture.texGen != TG_EXPLICIT) {
				cullType = CT_FRONT_SIDED;
				createBackSides = true;
				break;
			}
		}
	}
	int texGen = TG_EXPLICIT;
	for (int i = 0; i < stageCount; i++) {
		const int kind = parsed[i].texture.texGen;
		if (kind == TG_EXPLICIT) {
			continue;
		}
		// Several stages may share one texgen; the warning is for two different ones.
		if (texGen != TG_EXPLICIT && kind != texGen) {
			common->Warning("material '%s' has multiple stages with a texgen", GetName());
			break;
		}
		texGen = kind;
	}
}

void kaMaterial::ParseSort(kaLexer &src) {
	kaToken token;
	if (!src.ReadTokenOnLine(&token)) {
		src.Warning("missing sort parameter");
		SetDefaulted();
		return;
	}
	static const struct {
		const char *name;
		float value;
	} sorts[] = {
		{"subview", SORT_SUBVIEW}, {"opaque", SORT_OPAQUE}, {"decal", SORT_DECAL}, {"far", SORT_FAR},
		{"medium", SORT_MEDIUM}, {"close", SORT_CLOSE}, {"almostNearest", SORT_ALMOST_NEAREST},
		{"nearest", SORT_NEAREST}, {"postProcess", SORT_POST_PROCESS}, {"portalSky", SORT_PORTAL_SKY},
	};
	for (const auto &s : sorts) {
		if (!token.Icmp(s.name)) {
			sort = s.value;
			return;
		}
	}
	// A word that matches no name is read as a number, so "sort 2.5" gives 2.5 and text that is
	// not numeric gives 0.
	sort = float(atof(token.c_str()));
}

// Seconds from the text as milliseconds; a value past the int range is held at
// the range's end and NaN reads as 0, instead of converting out of range.
static int DecalMilliseconds(float seconds) {
	const double ms = double(seconds) * 1000.0;
	// NaN has to be caught first: it fails both range tests below and would reach the conversion
	// to int.
	if (ms != ms) {
		return 0;
	}
	if (ms <= double(INT_MIN)) {
		return INT_MIN;
	}
	return ms >= double(INT_MAX) ? INT_MAX : int(ms);
}

void kaMaterial::ParseDecalInfo(kaLexer &src) {
	// The text holds stay time, fade time, start colour and end colour, in that order. "decalInfo
	// 10 4 (1 1 1 1) (0 0 0 0)" gives the same values as CommonInit.
	decal.stayTime = DecalMilliseconds(src.ParseFloat());
	decal.fadeTime = DecalMilliseconds(src.ParseFloat());
	float start[4], end[4];
	src.Parse1DMatrix(4, start);
	src.Parse1DMatrix(4, end);
	for (int i = 0; i < 4; i++) {
		decal.start[i] = start[i];
		decal.end[i] = end[i];
	}
}

void kaMaterial::ParseDeform(kaLexer &src) {
	kaToken token;
	// Returning without SetDefaulted is enough: the text has ended, so the next read in
	// ParseMaterial fails and marks the material.
	if (!src.ExpectAnyToken(&token)) {
		return;
	}
	if (!token.Icmp("sprite") || !token.Icmp("tube")) {
		// Icmp gives 0 on a match, so the true side of the choice is the tube; the particle line
		// below follows the same pattern.
		deformKind = token.Icmp("sprite") ? DFRM_TUBE : DFRM_SPRITE;
		cullType = CT_TWO_SIDED;
		materialFlags |= MF_NOSHADOWS;
	} else if (!token.Icmp("flare")) {
		deformKind = DFRM_FLARE;
		cullType = CT_TWO_SIDED;
		deformRegisters[0] = ParseExpression(src);
		materialFlags |= MF_NOSHADOWS;
	} else if (!token.Icmp("expand")) {
		deformKind = DFRM_EXPAND;
		deformRegisters[0] = ParseExpression(src);
	} else if (!token.Icmp("move")) {
		deformKind = DFRM_MOVE;
		deformRegisters[0] = ParseExpression(src);
	} else if (!token.Icmp("turbulent")) {
		deformKind = DFRM_TURB;
		if (!src.ExpectAnyToken(&token)) {
			src.Warning("deform turbulent missing table name");
			SetDefaulted();
			return;
		}
		deformDeclaration = declManager->FindType(DECL_TABLE, token.c_str(), true);
		// Read in a loop so that the three expressions land in the registers in text order.
		for (int i = 0; i < 3; i++) deformRegisters[i] = ParseExpression(src);
	} else if (!token.Icmp("eyeBall")) {
		deformKind = DFRM_EYEBALL;
	} else if (!token.Icmp("particle") || !token.Icmp("particle2")) {
		deformKind = token.Icmp("particle") ? DFRM_PARTICLE2 : DFRM_PARTICLE;
		if (!src.ExpectAnyToken(&token)) {
			src.Warning("deform particle missing particle name");
			SetDefaulted();
			return;
		}
		deformDeclaration = declManager->FindType(DECL_PARTICLE, token.c_str(), true);
	} else {
		src.Warning("Bad deform type '%s'", token.c_str());
		SetDefaulted();
	}
}

// ------------------------------------------------------------ implicit stages

void kaMaterial::ParseGeneratedStage(const char *text, const char *sourceName, textureRepeat_t trpDefault) {
	// Runs generated text through the normal stage parser. The text must leave out the opening
	// brace, since ParseStage expects it to be consumed, and must end with the closing one.
	// sourceName takes the place of a file name.
	kaLexer stage;
	stage.SetFlags(MATERIAL_STAGE_LEXER_FLAGS);
	stage.LoadMemory(text, int(strlen(text)), sourceName, 1);
	ParseStage(stage, trpDefault);
}

void kaMaterial::AddImplicitStages(textureRepeat_t trpDefault) {
	bool hasBump = false, hasDiffuse = false, hasSpecular = false, hasReflection = false;
	for (int i = 0; i < stageCount; i++) {
		const shaderStage_t &s = parseData->stages[i];
		hasBump |= s.lighting == SL_BUMP;
		hasDiffuse |= s.lighting == SL_DIFFUSE;
		hasSpecular |= s.lighting == SL_SPECULAR;
		hasReflection |= s.texture.texGen == TG_REFLECT_CUBE;
	}
	// A material without interaction stages is left as it is. One free slot is enough: a missing
	// bump stage is added only next to a diffuse or specular one, and then the diffuse case below
	// cannot apply.
	if ((!hasBump && !hasDiffuse && !hasSpecular) || stageCount == MAX_SHADER_STAGES) {
		return;
	}
	if (!hasBump) {
		ParseGeneratedStage("blend bumpmap\nmap _flat\n}\n", "bumpmap", trpDefault);
	}
	// A bump stage alone gets a white diffuse stage to light, unless a cube reflection already
	// makes use of the bumps.
	if (!hasDiffuse && !hasSpecular && !hasReflection) {
		ParseGeneratedStage("blend diffusemap\nmap _white\n}\n", "diffusemap", trpDefault);
	}
}

void kaMaterial::SortInteractionStages() {
	// Orders the stages by their lighting value within groups that each begin at a bump stage. For
	// bump, specular, diffuse, bump, diffuse the groups are stages 0 to 2 and 3 to 4, so no map
	// moves to another bump stage.
	shaderStage_t *s = parseData->stages;
	for (int start = 0; start < stageCount;) {
		// If the group does not start with a bump stage, all remaining stages are sorted together,
		// which lets an implicit bump stage added at the end move forward.
		int end = stageCount;
		if (s[start].lighting == SL_BUMP) {
			for (int j = start + 1; j < stageCount; j++) {
				if (s[j].lighting == SL_BUMP) {
					end = j;
					break;
				}
			}
		}
		for (bool swapped = true; swapped;) {
			swapped = false;
			for (int j = start; j + 1 < end; j++) {
				// The strict comparison keeps stages of equal lighting in text order; swapping
				// equal neighbours would also keep the loop running for ever.
				if (s[j].lighting > s[j + 1].lighting) {
					const shaderStage_t temp = s[j];
					s[j] = s[j + 1];
					s[j + 1] = temp;
					swapped = true;
				}
			}
		}
		start = end;
	}
}
