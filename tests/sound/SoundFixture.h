// The sound system over files in memory: the real console variables and
// declaration manager (sound declarations made as sound shaders), a command
// system that keeps what was registered, a session that counts its pacifier
// updates, and the sound system started with its output running.
#pragma once

#include <cmath>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "kalib/services/CVarSystem.h"
#include "kalib/services/CmdSystem.h"
#include "framework/decl/DeclManager.h"
#include "kalib/services/FileSystem.h"
#include "sound/snd_cache.h"
#include "sound/snd_system.h"
#include "support/TestServices.h"
#include "support/host/TestHost.h"
#include "support/HostSession.h"
#include "platform/formats/WavImage.h"

// The engine clock the sound picture reads; the tests set it.
inline int64_t &TestClock() {
	return tavro_test::testHost.microseconds;
}

namespace sound_test {

class Commands : public TestCmdSystem {
public:
	void AddCommand(const char *name, cmdFunction_t function, int flags, const char *, argCompletion_t) override {
		commands[name] = function;
		this->flags[name] = flags;
	}
	void RemoveCommand(const char *name) override { commands.erase(name); }
	void Run(const char *text) {
		kaCmdArgs args(text, false);
		commands.at(args.Argv(0))(args);
	}
	std::map<std::string, cmdFunction_t> commands;
	std::map<std::string, int> flags;
};

class CountingSession : public ::HostSession {
public:
	void PacifierUpdate() override { pacifierUpdates++; }
	int pacifierUpdates = 0;
};

inline std::string Bytes(const std::vector<uint8_t> &v) {
	return std::string(v.begin(), v.end());
}

// A sine of the given period in frames and amplitude, the same on every channel.
inline std::vector<int16_t> Sine(int frames, int channels, double period, double amplitude = 16000) {
	std::vector<int16_t> v(size_t(frames) * size_t(channels));
	for (int i = 0; i < frames; i++) {
		for (int c = 0; c < channels; c++) {
			v[size_t(i) * size_t(channels) + size_t(c)] = int16_t(amplitude * std::sin(2 * 3.14159265358979323846 * i / period));
		}
	}
	return v;
}

class SoundTest : public ::testing::Test {
protected:
	void SetUp() override {
		oldCommon = common;
		oldFiles = fileSystem;
		oldCommands = cmdSystem;
		oldSession = session;
		common = &services.common;
		fileSystem = &services.files;
		cmdSystem = &commands;
		session = &sessionDouble;
		static const bool libraryStarted = (kaLib::Init(), true);
		(void)libraryStarted;
		kaLib::cvarSystem = cvarSystem;
		cvarSystem->Init();
		oldSoundClass = declAllocators.sound;
		declAllocators.sound = kaDeclAllocator<kaSoundShader>;
		declManager->Init();
		snd_SetSampleRate(44100);
		soundSystemLocal.Init();
		soundSystemLocal.InitHW();
		services.common.Clear();
	}
	void TearDown() override {
		soundSystemLocal.Shutdown();
		declManager->Shutdown();
		declAllocators.sound = oldSoundClass;
		cvarSystem->Shutdown();
		kaLib::cvarSystem = &services.cvars;
		snd_SetSampleRate(44100);
		common = oldCommon;
		fileSystem = oldFiles;
		cmdSystem = oldCommands;
		session = oldSession;
	}

	void AddFile(const std::string &path, const std::vector<uint8_t> &bytes, fileTime_t time = 1) {
		services.files.AddFile(path, Bytes(bytes), time);
	}
	kaSoundCache *Cache() { return soundSystemLocal.soundCache; }
	// The sample's values.
	static std::vector<int16_t> Values(const kaSoundSample *s) {
		const int16_t *v = reinterpret_cast<const int16_t *>(s->nonCacheData);
		return v ? std::vector<int16_t>(v, v + s->numSamples) : std::vector<int16_t>();
	}
	int Warned(const std::string &text) const {
		int n = 0;
		for (const std::string &w : services.common.warnings) {
			n += w.find(text) != std::string::npos;
		}
		return n;
	}
	std::string Printed() const { return services.common.printed; }

	ScopedServices services;
	Commands commands;
	CountingSession sessionDouble;

private:
	kaCommon *oldCommon = nullptr;
	kaFileSystem *oldFiles = nullptr;
	kaCmdSystem *oldCommands = nullptr;
	kaSession *oldSession = nullptr;
	kaDecl *(*oldSoundClass)() = nullptr;
};

}  // namespace sound_test
