/*
 * Defines the named colours and converts between float components and packed bytes. Packing sends
 * each component through one float-to-byte helper and shifts the results into place; unpacking
 * picks bytes out by index and scales them. The kaVec3 forms leave out the top byte.
 */
#include "kalib/Color.h"

const kaVec4 colorBlack(0.00f, 0.00f, 0.00f, 1.00f);
const kaVec4 colorWhite(1.00f, 1.00f, 1.00f, 1.00f);
const kaVec4 colorRed(1.00f, 0.00f, 0.00f, 1.00f);
const kaVec4 colorGreen(0.00f, 1.00f, 0.00f, 1.00f);
const kaVec4 colorBlue(0.00f, 0.00f, 1.00f, 1.00f);
const kaVec4 colorYellow(1.00f, 1.00f, 0.00f, 1.00f);
const kaVec4 colorMagenta(1.00f, 0.00f, 1.00f, 1.00f);
const kaVec4 colorCyan(0.00f, 1.00f, 1.00f, 1.00f);
const kaVec4 colorOrange(1.00f, 0.50f, 0.00f, 1.00f);
const kaVec4 colorPurple(0.60f, 0.00f, 0.60f, 1.00f);
const kaVec4 colorPink(0.73f, 0.40f, 0.48f, 1.00f);
const kaVec4 colorBrown(0.40f, 0.35f, 0.08f, 1.00f);
const kaVec4 colorLtGrey(0.75f, 0.75f, 0.75f, 1.00f);
const kaVec4 colorMdGrey(0.50f, 0.50f, 0.50f, 1.00f);
const kaVec4 colorDkGrey(0.25f, 0.25f, 0.25f, 1.00f);

const uint32_t colorMask[2] = { 255, 0 };

// The sign is tested first, so negative values never reach the unsigned conversion. A component of
// 0.5 scales to 127.5 and gives 127.
static uint32_t ColorFloatToByte(float c) {
	const uint32_t mask = colorMask[kaMath::SignBitSet(c) ? 1 : 0];
	if (mask == 0) {
		return 0;
	}
	const float scaled = c * 255.0f;
	// a product beyond 32 bits saturates, as the ARM conversion does; NaN gives 0
	if (!(scaled < 4294967296.0f)) {
		// 255 is the low byte of the saturated value 0xffffffff, so the early return matches what
		// the mask would leave.
		return scaled > 0.0f ? 255u : 0u;
	}
	return uint32_t(scaled) & mask;
}

// For example, colorOrange gives the bytes 255, 127, 0 and 255, packed as 0xff007fff.
uint32_t PackColor(const kaVec4 &color) {
	return ColorFloatToByte(color.x) | (ColorFloatToByte(color.y) << 8) | (ColorFloatToByte(color.z) << 16) |
		(ColorFloatToByte(color.w) << 24);
}

uint32_t PackColor(const kaVec3 &color) {
	return ColorFloatToByte(color.x) | (ColorFloatToByte(color.y) << 8) | (ColorFloatToByte(color.z) << 16);
}

static float ColorByteToFloat(uint32_t color, int k) {
	return float((color >> (8 * k)) & 255) * 0.003921569f;
}

void UnpackColor(const uint32_t color, kaVec4 &unpackedColor) {
	unpackedColor.Set(ColorByteToFloat(color, 0), ColorByteToFloat(color, 1), ColorByteToFloat(color, 2),
		ColorByteToFloat(color, 3));
}

void UnpackColor(const uint32_t color, kaVec3 &unpackedColor) {
	unpackedColor.Set(ColorByteToFloat(color, 0), ColorByteToFloat(color, 1), ColorByteToFloat(color, 2));
}
