// Cinematics, as far as the render system starts and stops them.
#pragma once

class kaCinematic {
public:
	virtual ~kaCinematic() {}

	// Start and stop the cinematic system.
	static void InitCinematic();
	static void ShutdownCinematic();
};
