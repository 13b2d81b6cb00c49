// The ACES 2.0 output transform on the GPU: the per-frame step that keeps its
// parameter block and lookup textures for the current peak, limiting gamut
// and surround, feeds the composite its uniforms, and the GUI correction
// table the render back end applies to GUI surfaces drawn into the scene.
#pragma once

// In mode 23 after the bloom passes, with the composite program in use:
// true when the transform runs with its tables (outputMatrix is then the
// composite's gamut matrix); false after falling back to the tone scale alone.
bool hdr_aces2_build(bool hasLutUniform, float paperWhite, float outputMatrix[9]);
// The limiting primaries of the gamut setting (the display's when validated,
// else Display P3, for "auto"), and the matrix from them to the output
// container (Rec.2020 on HDR10, Rec.709 otherwise), column by column.
const double *hdr_aces2_limit_primaries();
void hdr_aces2_to_output(float out[9]);
extern float hdr_aces2_exposure;  // paper white / 100, scales the scene into the transform
// After a context loss: the block freed, the textures forgotten.
void hdr_aces2_forget();
// True with the GUI table's texture when it is ready.
bool HDR_GuiCorrectionActive(unsigned *texture);
