// The declaration manager, as far as the render system calls it: materials by
// name. The manager itself is built with its own subsystem, which sets the
// global pointer.
#pragma once

#include "framework/Common.h"  // KA_PRINTF_LIKE

class kaMaterial;

class kaDeclManager {
public:
	virtual ~kaDeclManager() {}

	// The material declaration of that name, parsed on first use; a null or
	// empty name is looked up as "_emptyName". With makeDefault a missing
	// material becomes a default material of that name (never null); without,
	// a missing material gives null.
	virtual const kaMaterial *FindMaterial(const char *name, bool makeDefault = true) = 0;
	// A line of the media listing a level load prints (images, materials);
	// nothing unless the manager shows media.
	virtual void MediaPrint(const char *fmt, ...) KA_PRINTF_LIKE(2, 3) { (void)fmt; }
};

// Null while no declaration manager is in the build.
extern kaDeclManager *declManager;
