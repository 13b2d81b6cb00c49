// Image programs: an image file name, or an expression over image files such
// as heightmap(textures/a.tga, 4) or addnormals(a, b). Evaluation loads the
// files, applies the operations and hands back RGBA pixels (renderer heap,
// owned by the caller) with the newest file time stamp; it can also only
// collect time stamps, only prefetch the files, or only read past a program
// in a material's text and give back its canonical text.
#pragma once

#include "kalib/services/File.h"
#include "renderer/material/Image.h"

class kaLexer;

// Evaluates text. The time stamp output starts at 0 and takes the newest time
// stamp of the files read; depth becomes bump for the normal-map operations.
// With every output but the time stamp null only time stamps are collected.
// Returns false, with no pixels, when a file the program needs is missing;
// with a pixel output a true result also means pixels came back.
bool R_LoadImageProgram(const char *text, unsigned char **pic, int *width, int *height, fileTime_t *timestamp,
	textureDepth_t *depth = nullptr);
// Hands every file name of the program to the image-file prefetch.
void R_PrefetchImageProgram(const char *text);
// Reads one program from src and returns its canonical text (at most 255
// characters) in a buffer that the next call overwrites.
const char *R_ParsePastImageProgram(kaLexer &src);

// Every byte of the first image becomes min(255, byte1 + byte2); the second
// is point-sampled to the first one's size when the sizes differ.
void R_ImageAdd(unsigned char *data1, int width1, int height1, const unsigned char *data2, int width2, int height2);
// Red, green and blue become 255 - value; alpha stays.
void R_InvertColor(unsigned char *data, int width, int height);
