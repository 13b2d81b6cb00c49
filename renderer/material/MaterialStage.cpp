// The grammar inside a stage's braces: blends, images and their options,
// texture matrices, texture-coordinate generators, dynamic and video images,
// colours, conditions, and the programs, vertex parameters and fragment maps
// of program-driven stages.
#include <cstring>

#include "kalib/Heap.h"
#include "kalib/Lexer.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "renderer/material/Cinematic.h"
#include "renderer/material/ImageCVars.h"
#include "renderer/material/ImageProgram.h"
#include "renderer/material/Material.h"
#include "renderer/material/MaterialServices.h"
#include "renderer/material/MegaTexture.h"

namespace {

const int GL_VERTEX_PROGRAM_ARB = 0x8620;
const int GL_FRAGMENT_PROGRAM_ARB = 0x8804;

bool IgnoreHighQuality() {
	return image_ignoreHighQuality.GetBool();
}

// The options an image of a stage or a fragment map is asked for with.
struct imageOptions_t {
	textureFilter_t filter;
	textureRepeat_t repeat;
	// In ParseStage a depth still at TD_DEFAULT after the closing brace is replaced by one that
	// suits the stage's lighting role.
	textureDepth_t depth;
	cubeFiles_t cube;
	bool allowDownSize;
};

// The option words that stages and fragment maps share; false for any other.
bool ParseImageOption(const kaToken &token, imageOptions_t &o) {
	// Icmp gives 0 on a match whatever the case of the letters. A false return leaves o as it was,
	// so the caller can go on to try the token as something else.
	if (!token.Icmp("nearest")) {
		o.filter = TF_NEAREST;
	} else if (!token.Icmp("linear")) {
		o.filter = TF_LINEAR;
	} else if (!token.Icmp("clamp")) {
		o.repeat = TR_CLAMP;
	} else if (!token.Icmp("noclamp")) {
		o.repeat = TR_REPEAT;
	} else if (!token.Icmp("zeroclamp")) {
		o.repeat = TR_CLAMP_TO_ZERO;
	} else if (!token.Icmp("alphazeroclamp")) {
		o.repeat = TR_CLAMP_TO_ZERO_ALPHA;
	} else if (!token.Icmp("forceHighQuality")) {
		o.depth = TD_HIGH_QUALITY;
	} else if (!token.Icmp("uncompressed") || !token.Icmp("highquality")) {
		// With image_ignoreHighQuality set, these two words are accepted but change nothing, while
		// forceHighQuality above sets the depth regardless.
		if (!IgnoreHighQuality()) {
			o.depth = TD_HIGH_QUALITY;
		}
	} else if (!token.Icmp("nopicmip")) {
		o.allowDownSize = false;
	} else {
		return false;
	}
	return true;
}

// Falls back to the "_default" image when the program gives none, so a bad image name does not by
// itself default the material.
kaImage *FindImage(const char *program, const imageOptions_t &o) {
	kaImage *image = globalImages->ImageFromFile(program, o.filter, o.allowDownSize, o.repeat, o.depth, o.cube);
	return image ? image : globalImages->GetImage("_default");
}

}  // namespace

void kaMaterial::ClearStage(shaderStage_t *ss) {
	ss->drawState = 0;
	// The condition and the colours hold indexes of expression registers, not values. Pointing
	// them at the constant 1 makes a stage without "if" or colour words drawn unconditionally in
	// full white.
	ss->conditionRegister = GetExpressionConstant(1);
	for (int &c : ss->colorRegisters) c = GetExpressionConstant(1);
}

// Looks the name up without regard to case. An unknown name marks the material as defaulted but
// still returns usable bits, so ParseBlend needs no error path. GL_DST_COLOR is known here and
// GL_SRC_COLOR is not; the destination table has it the other way round.
int kaMaterial::NameToSrcBlendMode(const kaStr &name) {
	static const struct {
		const char *name;
		int code;
	} modes[] = {
		{"GL_ONE", GLS_SRCBLEND_ONE}, {"GL_ZERO", GLS_SRCBLEND_ZERO}, {"GL_DST_COLOR", GLS_SRCBLEND_DST_COLOR},
		{"GL_ONE_MINUS_DST_COLOR", GLS_SRCBLEND_ONE_MINUS_DST_COLOR}, {"GL_SRC_ALPHA", GLS_SRCBLEND_SRC_ALPHA},
		{"GL_ONE_MINUS_SRC_ALPHA", GLS_SRCBLEND_ONE_MINUS_SRC_ALPHA}, {"GL_DST_ALPHA", GLS_SRCBLEND_DST_ALPHA},
		{"GL_ONE_MINUS_DST_ALPHA", GLS_SRCBLEND_ONE_MINUS_DST_ALPHA},
		{"GL_SRC_ALPHA_SATURATE", GLS_SRCBLEND_ALPHA_SATURATE},
	};
	for (const auto &m : modes) {
		if (!name.Icmp(m.name)) {
			return m.code;
		}
	}
	common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
	SetDefaulted();
	return GLS_SRCBLEND_ONE;
}

int kaMaterial::NameToDstBlendMode(const kaStr &name) {
	static const struct {
		const char *name;
		int code;
	} modes[] = {
		{"GL_ONE", GLS_DSTBLEND_ONE}, {"GL_ZERO", GLS_DSTBLEND_ZERO}, {"GL_SRC_ALPHA", GLS_DSTBLEND_SRC_ALPHA},
		{"GL_ONE_MINUS_SRC_ALPHA", GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA}, {"GL_DST_ALPHA", GLS_DSTBLEND_DST_ALPHA},
		{"GL_ONE_MINUS_DST_ALPHA", GLS_DSTBLEND_ONE_MINUS_DST_ALPHA}, {"GL_SRC_COLOR", GLS_DSTBLEND_SRC_COLOR},
		{"GL_ONE_MINUS_SRC_COLOR", GLS_DSTBLEND_ONE_MINUS_SRC_COLOR},
	};
	for (const auto &m : modes) {
		if (!name.Icmp(m.name)) {
			return m.code;
		}
	}
	common->Warning("unknown blend mode '%s' in material '%s'", name.c_str(), GetName());
	SetDefaulted();
	return GLS_DSTBLEND_ONE;
}

// Takes either one shorthand word or a "source, destination" pair, so "blend filter" and "blend
// GL_DST_COLOR, GL_ZERO" give the same state. The shorthands are tried first, since only a pair
// has a comma to match.
void kaMaterial::ParseBlend(kaLexer &src, shaderStage_t *stage) {
	kaToken token;
	if (!src.ReadToken(&token)) {
		return;
	}
	static const struct {
		const char *name;
		int drawState;  // -1: a lighting role instead
		int lighting;
	} shorthands[] = {
		{"blend", GLS_SRCBLEND_SRC_ALPHA | GLS_DSTBLEND_ONE_MINUS_SRC_ALPHA, 0},
		{"add", GLS_SRCBLEND_ONE | GLS_DSTBLEND_ONE, 0},
		{"filter", GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO, 0},
		{"modulate", GLS_SRCBLEND_DST_COLOR | GLS_DSTBLEND_ZERO, 0},
		{"none", GLS_SRCBLEND_ZERO | GLS_DSTBLEND_ONE, 0},
		{"bumpmap", -1, SL_BUMP},
		{"diffusemap", -1, SL_DIFFUSE},
		{"specularmap", -1, SL_SPECULAR},
	};
	for (const auto &s : shorthands) {
		if (!token.Icmp(s.name)) {
			// The three map words choose what the stage is for in lighting and leave drawState
			// alone; ParseStage later derives the image depth from that role.
			if (s.drawState < 0) {
				stage->lighting = s.lighting;
			} else {
				// This assigns the whole state, while the mask and depth words of ParseStage add
				// their bits to it. Those words therefore have to follow the blend line to keep
				// their effect.
				stage->drawState = s.drawState;
			}
			return;
		}
	}
	const int srcFactor = NameToSrcBlendMode(token);
	MatchToken(src, ",");
	if (!src.ReadToken(&token)) {
		return;
	}
	stage->drawState = srcFactor | NameToDstBlendMode(token);
}

// Appends a transform to the stage's matrix. The entries are register indexes, so nothing is
// multiplied here: EmitOp records the operations and the product is again a set of registers. The
// new matrix stands on the right and acts on the coordinates first: "scale 2, 2" followed by
// "scroll 0.5, 0" gives 2 * (s + 0.5) = 2s + 1.
void kaMaterial::MultiplyTextureMatrix(textureStage_t *ts, int registers[2][3]) {
	// The first transform is taken over as it is, which saves the operations of a product with the
	// identity.
	if (!ts->hasMatrix) {
		ts->hasMatrix = true;
		memcpy(ts->matrix, registers, sizeof(ts->matrix));
		return;
	}
	// The product is written back into ts->matrix while later columns still need the old entries
	// of the same row, so it reads from a copy.
	int old[2][3];
	memcpy(old, ts->matrix, sizeof(old));
	// one statement per operation, so the operation list has a fixed order
	for (int row = 0; row < 2; row++) {
		for (int col = 0; col < 3; col++) {
			const int first = EmitOp(old[row][0], registers[0][col], OP_TYPE_MULTIPLY);
			const int second = EmitOp(old[row][1], registers[1][col], OP_TYPE_MULTIPLY);
			int sum = EmitOp(first, second, OP_TYPE_ADD);
			// The unwritten third row of both matrices is 0 0 1, so the old translation is added
			// in the last column alone.
			if (col == 2) {
				sum = EmitOp(sum, old[row][2], OP_TYPE_ADD);
			}
			ts->matrix[row][col] = sum;
		}
	}
}

// Reads an index and one to four expressions separated by commas. A single value fills all four
// components; with two or three values, a missing third becomes 0 and a missing fourth becomes 1.
void kaMaterial::ParseVertexParm(kaLexer &src, newShaderStage_t *newStage) {
	kaToken token;
	src.ReadTokenOnLine(&token);
	const int parm = token.type == TT_NUMBER ? int(token.GetFloatValue()) : -1;
	// The comparison with the truncated value refuses fractions: 1.5 truncates to 1, which differs
	// from 1.5. The range check comes before the index is used on vertexParms.
	if (token.type != TT_NUMBER || parm < 0 || parm >= MAX_VERTEX_PARMS || float(parm) != token.GetFloatValue()) {
		common->Warning("bad vertexParm number\n");
		SetDefaulted();
		return;
	}
	// The count is the highest index used plus one, not the number of lines read. If vertexParm 3
	// stands alone, the count is 4 and entries 0 to 2 keep the zeros ParseStage wrote.
	if (parm >= newStage->vertexParmCount) {
		newStage->vertexParmCount = parm + 1;
	}
	int *v = newStage->vertexParms[parm];
	v[0] = ParseExpression(src);
	src.ReadTokenOnLine(&token);
	if (!token[0] || token.Icmp(",")) {
		v[1] = v[2] = v[3] = v[0];
		return;
	}
	v[1] = ParseExpression(src);
	src.ReadTokenOnLine(&token);
	if (!token[0] || token.Icmp(",")) {
		v[2] = GetExpressionConstant(0);
		v[3] = GetExpressionConstant(1);
		return;
	}
	v[2] = ParseExpression(src);
	src.ReadTokenOnLine(&token);
	if (!token[0] || token.Icmp(",")) {
		v[3] = GetExpressionConstant(1);
		return;
	}
	v[3] = ParseExpression(src);
}

// Reads a unit number, then option words, then the image program. The options have to stand before
// the image, because the look-up happens as soon as the program is read.
void kaMaterial::ParseFragmentMap(kaLexer &src, newShaderStage_t *newStage) {
	kaToken token;
	src.ReadTokenOnLine(&token);
	const int unit = token.type == TT_NUMBER ? int(token.GetFloatValue()) : -1;
	if (token.type != TT_NUMBER || unit < 0 || unit >= MAX_FRAGMENT_IMAGES || float(unit) != token.GetFloatValue()) {
		common->Warning("bad fragmentMap number\n");
		SetDefaulted();
		return;
	}
	if (unit >= newStage->fragmentMapCount) {
		newStage->fragmentMapCount = unit + 1;
	}
	// Unit 1 is taken for a bump map unless an option word sets another depth. The repeat mode
	// starts at TR_REPEAT here, not at the default that ParseStage is given.
	imageOptions_t options = {TF_DEFAULT, TR_REPEAT, unit == 1 ? TD_BUMP : TD_DEFAULT, CF_2D, true};
	while (src.ReadTokenOnLine(&token)) {
		if (!token.Icmp("cubeMap")) {
			options.cube = CF_NATIVE;
		} else if (!token.Icmp("cameraCubeMap")) {
			options.cube = CF_CAMERA;
		} else if (!ParseImageOption(token, options)) {
			// The first word that is no option already belongs to the image program, so it is put
			// back for R_ParsePastImageProgram.
			src.UnreadToken(&token);
			break;
		}
	}
	const char *program = R_ParsePastImageProgram(src);
	newStage->fragmentMaps[unit] = FindImage(program, options);
}

// Expects the opening brace to have been read and stops after the closing one. Ordinary settings
// go straight into the next free slot of parseData, while the program-driven ones gather in the
// local newStage, which is copied to the heap at the end if a program was found. The image look-up
// also waits for the end, so option and blend words count on either side of "map".
void kaMaterial::ParseStage(kaLexer &src, textureRepeat_t trpDefault) {
	if (stageCount >= MAX_SHADER_STAGES) {
		SetDefaulted();
		common->Warning("material '%s' exceeded %i stages", GetName(), MAX_SHADER_STAGES);
		return;
	}
	imageOptions_t options = {TF_DEFAULT, trpDefault, TD_DEFAULT, CF_2D, true};
	char imageName[256] = "";
	newShaderStage_t newStage;
	// Zero means absent for the program handles, the mega texture and both counts, which the tests
	// after the loop rely on.
	memset(&newStage, 0, sizeof(newStage));

	shaderStage_t *ss = &parseData->stages[stageCount];
	// Clears the slot before ClearStage, which sets just the state and the registers. The null
	// cinematic left by this is also what lets a first "videomap" delete the old one without a
	// check.
	memset(ss, 0, sizeof(*ss));
	ClearStage(ss);
	textureStage_t *ts = &ss->texture;
	kaToken token;
	// Helpers such as ParseBlend and ParseVertexParm return no result. They report failure by
	// defaulting the material, and this condition then ends the loop before another token is read.
	while (!(materialFlags & MF_DEFAULTED)) {
		if (!src.ExpectAnyToken(&token)) {
			SetDefaulted();
			break;
		}
		if (token == "}") {
			break;
		}
		int matrix[2][3];
		if (!token.Icmp("name")) {
			src.SkipRestOfLine();
		} else if (!token.Icmp("blend")) {
			ParseBlend(src, ss);
		} else if (!token.Icmp("map")) {
			// Copied into a local buffer because the name is needed again only after the loop,
			// when further tokens have been read.
			kaStr::Copynz(imageName, R_ParsePastImageProgram(src), sizeof(imageName));
		} else if (!token.Icmp("remoteRenderMap") || !token.Icmp("mirrorRenderMap") || !token.Icmp("xrayRenderMap")) {
			const bool remote = !token.Icmp("remoteRenderMap");
			ts->dynamicImage = remote ? DI_REMOTE_RENDER : (!token.Icmp("mirrorRenderMap") ? DI_MIRROR_RENDER : DI_XRAY_RENDER);
			ts->dynamicWidth = src.ParseInt();
			ts->dynamicHeight = src.ParseInt();
			// Mirror and x-ray pictures are projected in screen space, while a remote one keeps
			// the coordinate generator the stage already has.
			if (!remote) {
				ts->texGen = TG_SCREEN;
			}
		} else if (!token.Icmp("screen")) {
			ts->texGen = TG_SCREEN;
		} else if (!token.Icmp("screen2")) {
			ts->texGen = TG_SCREEN2;
		} else if (!token.Icmp("glassWarp")) {
			ts->texGen = TG_GLASSWARP;
		} else if (!token.Icmp("videomap")) {
			if (!src.ReadToken(&token)) {
				common->Warning("missing parameter for 'videoMap' keyword in material '%s'", GetName());
				continue;
			}
			bool loop = false;
			if (!token.Icmp("loop")) {
				loop = true;
				if (!src.ReadToken(&token)) {
					common->Warning("missing parameter for 'videoMap' keyword in material '%s'", GetName());
					continue;
				}
			}
			// A stage holds one cinematic, shared between "videomap" and "soundmap". The earlier
			// one is deleted so that a second keyword replaces it without a leak.
			delete ts->cinematic;
			ts->cinematic = kaCinematic::Alloc();
			ts->cinematic->InitFromFile(token.c_str(), loop);
		} else if (!token.Icmp("soundmap")) {
			if (!src.ReadToken(&token)) {
				common->Warning("missing parameter for 'soundmap' keyword in material '%s'", GetName());
				continue;
			}
			delete ts->cinematic;
			ts->cinematic = new kaSndWindow;
			ts->cinematic->InitFromFile(token.c_str(), true);
		} else if (!token.Icmp("cubeMap") || !token.Icmp("cameraCubeMap")) {
			options.cube = !token.Icmp("cubeMap") ? CF_NATIVE : CF_CAMERA;
			kaStr::Copynz(imageName, R_ParsePastImageProgram(src), sizeof(imageName));
		} else if (!token.Icmp("ignoreAlphaTest")) {
			ss->ignoreAlphaTest = true;
		} else if (ParseImageOption(token, options)) {
		} else if (!token.Icmp("vertexColor")) {
			ss->vertexColor = SVC_MODULATE;
		} else if (!token.Icmp("inverseVertexColor")) {
			ss->vertexColor = SVC_INVERSE_MODULATE;
		} else if (!token.Icmp("privatePolygonOffset")) {
			// The bare keyword means an offset of 1; a number on the same line replaces it.
			ss->privatePolygonOffset = 1.0f;
			if (src.ReadTokenOnLine(&token)) {
				// read again as a number, so that a leading "-" belongs to it
				src.UnreadToken(&token);
				ss->privatePolygonOffset = src.ParseFloat();
			}
		} else if (!token.Icmp("texGen")) {
			src.ExpectAnyToken(&token);
			if (!token.Icmp("normal")) {
				ts->texGen = TG_DIFFUSE_CUBE;
			} else if (!token.Icmp("reflect")) {
				ts->texGen = TG_REFLECT_CUBE;
			} else if (!token.Icmp("skybox")) {
				ts->texGen = TG_SKYBOX_CUBE;
			} else if (!token.Icmp("wobbleSky")) {
				ts->texGen = TG_WOBBLESKY_CUBE;
				// These registers belong to the material, not to the stage, so a second wobbleSky
				// stage overwrites the values of the first.
				for (int i = 0; i < 3; i++) wobbleSkyRegisters[i] = ParseExpression(src);
			} else {
				common->Warning("bad texGen '%s' in material %s", token.c_str(), GetName());
				SetDefaulted();
			}
		} else if (!token.Icmp("scroll") || !token.Icmp("translate")) {
			const int a = ParseExpression(src);
			MatchToken(src, ",");
			const int b = ParseExpression(src);
			const int one = GetExpressionConstant(1), zero = GetExpressionConstant(0);
			const int m[2][3] = {{one, zero, a}, {zero, one, b}};
			memcpy(matrix, m, sizeof(matrix));
			MultiplyTextureMatrix(ts, matrix);
		} else if (!token.Icmp("scale")) {
			const int a = ParseExpression(src);
			MatchToken(src, ",");
			const int b = ParseExpression(src);
			const int zero = GetExpressionConstant(0);
			const int m[2][3] = {{a, zero, zero}, {zero, b, zero}};
			memcpy(matrix, m, sizeof(matrix));
			MultiplyTextureMatrix(ts, matrix);
		} else if (!token.Icmp("centerScale")) {
			const int a = ParseExpression(src);
			MatchToken(src, ",");
			const int b = ParseExpression(src);
			const int zero = GetExpressionConstant(0), half = GetExpressionConstant(0.5f);
			// The translation 0.5 - 0.5a keeps the centre of the image in place. With a = 2 it is
			// -0.5, and s = 0.5 maps to 2 * 0.5 - 0.5 = 0.5. Braced initialisers run from left to
			// right, so the order of the emitted operations is fixed.
			const int m[2][3] = {{a, zero, EmitOp(half, EmitOp(half, a, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT)},
				{zero, b, EmitOp(half, EmitOp(half, b, OP_TYPE_MULTIPLY), OP_TYPE_SUBTRACT)}};
			memcpy(matrix, m, sizeof(matrix));
			MultiplyTextureMatrix(ts, matrix);
		} else if (!token.Icmp("shear")) {
			const int a = ParseExpression(src);
			MatchToken(src, ",");
			const int b = ParseExpression(src);
			const int one = GetExpressionConstant(1), minusHalf = GetExpressionConstant(-0.5f);
			// Subtracting half of each factor leaves the centre where it is: with a = 0.4 the
			// offset is -0.2, and at t = 0.5 the shift is 0.4 * 0.5 - 0.2 = 0.
			const int m[2][3] = {{one, a, EmitOp(minusHalf, a, OP_TYPE_MULTIPLY)},
				{b, one, EmitOp(minusHalf, b, OP_TYPE_MULTIPLY)}};
			memcpy(matrix, m, sizeof(matrix));
			MultiplyTextureMatrix(ts, matrix);
		} else if (!token.Icmp("rotate")) {
			// The angle goes through two table declarations at run time, so both have to exist
			// before any operation is emitted.
			const kaDecl *sinTable = declManager->FindType(DECL_TABLE, "sinTable", false);
			if (!sinTable) {
				common->Warning("no sinTable for rotate defined");
				SetDefaulted();
				break;
			}
			const kaDecl *cosTable = declManager->FindType(DECL_TABLE, "cosTable", false);
			if (!cosTable) {
				common->Warning("no cosTable for rotate defined");
				SetDefaulted();
				break;
			}
			const int a = ParseExpression(src);
			const int s = EmitOp(sinTable->Index(), a, OP_TYPE_TABLE);
			const int c = EmitOp(cosTable->Index(), a, OP_TYPE_TABLE);
			const int half = GetExpressionConstant(0.5f), minusHalf = GetExpressionConstant(-0.5f);
			// -0.5c + 0.5s + 0.5 and -0.5s - 0.5c + 0.5
			int left = EmitOp(minusHalf, c, OP_TYPE_MULTIPLY);
			int right = EmitOp(half, s, OP_TYPE_MULTIPLY);
			const int t0 = EmitOp(EmitOp(left, right, OP_TYPE_ADD), half, OP_TYPE_ADD);
			left = EmitOp(minusHalf, s, OP_TYPE_MULTIPLY);
			right = EmitOp(half, c, OP_TYPE_MULTIPLY);
			const int t1 = EmitOp(EmitOp(left, right, OP_TYPE_SUBTRACT), half, OP_TYPE_ADD);
			const int minusS = EmitOp(GetExpressionConstant(-1), s, OP_TYPE_MULTIPLY);
			// A rotation about (0.5, 0.5). For s = 1 and c = 0 the translations are t0 = 1 and t1
			// = 0, so (s, t) becomes (1 - t, s): the centre stays and (0, 0) moves to (1, 0).
			const int m[2][3] = {{c, minusS, t0}, {s, c, t1}};
			memcpy(matrix, m, sizeof(matrix));
			MultiplyTextureMatrix(ts, matrix);
		} else if (!token.Icmp("maskRed")) {
			ss->drawState |= GLS_REDMASK;
		} else if (!token.Icmp("maskGreen")) {
			ss->drawState |= GLS_GREENMASK;
		} else if (!token.Icmp("maskBlue")) {
			ss->drawState |= GLS_BLUEMASK;
		} else if (!token.Icmp("maskAlpha")) {
			ss->drawState |= GLS_ALPHAMASK;
		} else if (!token.Icmp("maskColor")) {
			ss->drawState |= GLS_COLORMASK;
		} else if (!token.Icmp("maskDepth")) {
			ss->drawState |= GLS_DEPTHMASK;
		} else if (!token.Icmp("ignoreDepth")) {
			ss->drawState |= GLS_DEPTHFUNC_ALWAYS;
		} else if (!token.Icmp("alphaTest")) {
			ss->hasAlphaTest = true;
			ss->alphaTestRegister = ParseExpression(src);
			// Coverage is kept for the whole material, so a single alpha-tested stage makes all of
			// it perforated.
			coverage = MC_PERFORATED;
		} else if (!token.Icmp("colored")) {
			// Points the colours at four consecutive registers from EXP_REG_PARM0 on. No
			// expression is parsed on this path, so allConstant has to be cleared by hand.
			for (int i = 0; i < 4; i++) ss->colorRegisters[i] = EXP_REG_PARM0 + i;
			parseData->allConstant = false;
		} else if (!token.Icmp("color")) {
			for (int i = 0; i < 4; i++) {
				ss->colorRegisters[i] = ParseExpression(src);
				if (i < 3) {
					MatchToken(src, ",");
				}
			}
		} else if (!token.Icmp("red")) {
			ss->colorRegisters[0] = ParseExpression(src);
		} else if (!token.Icmp("green")) {
			ss->colorRegisters[1] = ParseExpression(src);
		} else if (!token.Icmp("blue")) {
			ss->colorRegisters[2] = ParseExpression(src);
		} else if (!token.Icmp("alpha")) {
			ss->colorRegisters[3] = ParseExpression(src);
		} else if (!token.Icmp("rgb")) {
			// The expression is parsed once and its register shared, so the three channels cost
			// one evaluation.
			ss->colorRegisters[0] = ss->colorRegisters[1] = ss->colorRegisters[2] = ParseExpression(src);
		} else if (!token.Icmp("rgba")) {
			ss->colorRegisters[0] = ss->colorRegisters[1] = ss->colorRegisters[2] = ss->colorRegisters[3] =
				ParseExpression(src);
		} else if (!token.Icmp("if")) {
			// A second "if" replaces the first; the conditions are not combined.
			ss->conditionRegister = ParseExpression(src);
		} else if (!token.Icmp("program")) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, token.c_str());
				newStage.fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, token.c_str());
				// The GLSL stage program goes with the fragment program: "program" and
				// "fragmentProgram" set it, "vertexProgram" leaves it alone.
				newStage.stageProgram = R_GLSLStageProgram(token.c_str());
			}
		} else if (!token.Icmp("fragmentProgram")) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, token.c_str());
				newStage.stageProgram = R_GLSLStageProgram(token.c_str());
			}
		} else if (!token.Icmp("vertexProgram")) {
			if (src.ReadTokenOnLine(&token)) {
				newStage.vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, token.c_str());
			}
		} else if (!token.Icmp("megaTexture")) {
			if (src.ReadTokenOnLine(&token)) {
				kaMegaTexture *mega = new kaMegaTexture;
				// A failed open deletes the object at once, and the defaulted material then ends
				// the loop at its condition.
				if (!mega->InitFromMegaFile(token.c_str())) {
					delete mega;
					SetDefaulted();
					continue;
				}
				delete newStage.megaTexture;
				newStage.megaTexture = mega;
				newStage.vertexProgram = R_FindARBProgram(GL_VERTEX_PROGRAM_ARB, "megaTexture.vfp");
				newStage.fragmentProgram = R_FindARBProgram(GL_FRAGMENT_PROGRAM_ARB, "megaTexture.vfp");
			}
		} else if (!token.Icmp("vertexParm")) {
			ParseVertexParm(src, &newStage);
		} else if (!token.Icmp("fragmentMap")) {
			ParseFragmentMap(src, &newStage);
		} else {
			common->Warning("unknown token '%s' in material '%s'", token.c_str(), GetName());
			SetDefaulted();
		}
	}

	// a stage cut short still owns what it made, so the material can free it
	if (newStage.vertexProgram || newStage.fragmentProgram) {
		// Only an ARB handle keeps the program-driven part; without one, vertex parameters and
		// fragment maps are dropped. The copy passes ownership of megaTexture to the stage, which
		// is why just the other branch deletes it.
		ss->newStage = static_cast<newShaderStage_t *>(Mem_Alloc(int(sizeof(newShaderStage_t))));
		*ss->newStage = newStage;
	} else {
		delete newStage.megaTexture;
	}
	stageCount++;
	// An explicit depth word wins over the role. Since this runs after the loop, "map" followed by
	// "blend bumpmap" still gets TD_BUMP.
	if (options.depth == TD_DEFAULT) {
		if (ss->lighting == SL_BUMP) {
			options.depth = TD_BUMP;
		} else if (ss->lighting == SL_DIFFUSE) {
			options.depth = TD_DIFFUSE;
		} else if (ss->lighting == SL_SPECULAR) {
			options.depth = TD_SPECULAR;
		}
	}
	if (imageName[0]) {
		ts->image = FindImage(imageName, options);
	} else if (!ts->cinematic && !ts->dynamicImage && !ss->newStage) {
		// The warning is left out for a material already defaulted, whose stage may simply have
		// been cut off before its "map" line.
		if (!(materialFlags & MF_DEFAULTED)) {
			common->Warning("material '%s' had stage with no image", GetName());
		}
		ts->image = globalImages->GetImage("_default");
	}
}
