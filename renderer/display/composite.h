// One HDR frame's presentation: the display description, bloom, the tone
// curve's resources and uniforms, and the composite pass from the scene into
// the frontend's framebuffer.
#pragma once

// Whether the scene pipeline can present this frame.
bool hdr_composite_ready();
// Draws the frame into framebuffer F (the frontend's).
void hdr_composite_present(unsigned frontend);
// The Filmic Log textures, made when missing; false when they could not be.
bool hdr_filmic_build();
// After a context loss.
void hdr_composite_forget();

// The scene's supersample resolve for a curve: (0.5 / width, 0.5 / height,
// weighting), zero without supersampling.
void hdr_ssaa_uniform(int mode, float out[3]);
// The finishing effects.
float hdr_chroma_amount(int setting);
void hdr_halation_tint(int setting, float out[3]);
