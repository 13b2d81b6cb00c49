// The engine's networking in the benchmark program itself (its ports and
// message channels), for cases whose own clients or server speak over
// loopback.
#pragma once

#include "framework/async/AsyncNetwork.h"
#include "kalib/Lib.h"
#include "kalib/services/CVarSystem.h"
#include "kalib/services/Common.h"
#include "kalib/services/Sys.h"

// The host is the case's (its clock, its quiet console); the variables are
// set up once a program.
inline void EngineNetworkingHere(kaSys *host) {
	sys = host;
	kaLib::sys = host;
	kaLib::common = common;
	kaLib::cvarSystem = cvarSystem;
	static bool started = false;
	if (!started) {
		started = true;
		cvarSystem->Init();
		net_ip.SetString("127.0.0.1");
	}
}
