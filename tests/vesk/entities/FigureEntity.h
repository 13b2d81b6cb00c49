// Animated entities over box figures for the entity tests: a figure source
// becomes the mesh of a model definition with one anim per anim of the
// figure (the md5anim files in the test's files), and a world of box
// brushes becomes the clip world. Include after EntityFixture.h.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "cm/CollisionModel.h"
#include "cm/MapBuilder.h"
#include "framework/decl/DeclManager.h"
#include "renderer/material/Material.h"
#include "tools/mkmd5/Md5Figure.h"
#include "vesk/entities/AnimatedEntity.h"
#include "vesk/physics/Clip.h"

class FigureEntityTest : public EntityTest {
protected:
	void SetUp() override {
		EntityTest::SetUp();
		// real materials, whose contents the collision models take
		declAllocators.material = kaDeclAllocator<kaMaterial>;
	}
	void TearDown() override {
		entities.clear();
		if (worldLoaded) {
			gameLocal.clip.Shutdown();
			collisionModelManager->FreeMap();
		}
		EntityTest::TearDown();
		declAllocators.material = nullptr;
	}

	// The model definition of the name over the figure, an anim's frame
	// commands (its braced block) by its name; before Start.
	void AddFigure(const std::string &name, const std::string &source,
		const std::map<std::string, std::string> &frameCommands = {}) {
		kaMd5Figure figure;
		figure.Parse(source, (name + ".fig").c_str());
		std::string def = "model " + name + " { mesh models/" + name + ".md5mesh";
		for (const md5FigureAnim_t &anim : figure.anims) {
			const std::string file = "models/" + name + "_" + anim.name + ".md5anim";
			Add(file, figure.AnimText(anim));
			def += " anim " + anim.name + " " + file;
			auto commands = frameCommands.find(anim.name);
			if (commands != frameCommands.end()) {
				def += " " + commands->second;
			}
		}
		Add("def/" + name + ".def", def + " }\n");
		figures.Add(("models/" + name + ".md5mesh").c_str(), figure);
		renderModelManager = &figures;
	}

	// The clip world of the box brushes (solid), in place of the one before.
	void LoadWorld(const std::vector<kaBounds> &boxes) {
		if (worldLoaded) {
			gameLocal.clip.Shutdown();
			collisionModelManager->FreeMap();
		}
		std::vector<kaMapPrimitive *> brushes;
		for (const kaBounds &b : boxes) {
			brushes.push_back(cm_test::BoxBrush(b));
		}
		// a new name each time: the collision models of a map loaded before are kept
		const std::string mapName = "maps/figures" + std::to_string(++worldsLoaded);
		cm_test::TestMap map(mapName.c_str());
		map.Add(cm_test::Entity(brushes, {{"classname", "worldspawn"}}));
		collisionModelManager->LoadMap(&map);
		gameLocal.clip.Init();
		worldLoaded = true;
	}

	// The joint's model-space origin as the animator now poses it.
	kaVec3 JointOrigin(kaAnimatedEntity *ent, const char *joint) {
		kaVec3 origin;
		kaMat3 axis;
		kaAnimator *animator = ent->GetAnimator();
		EXPECT_TRUE(animator->GetJointTransform(animator->GetJointHandle(joint), gameLocal.time, origin, axis))
			<< joint;
		return origin;
	}

	bool worldLoaded = false;
	int worldsLoaded = 0;
};

// Static physics standing on the ground or not.
class GroundPhysics : public kaPhysics_Static {
public:
	bool HasGroundContacts() const override { return onGround; }
	bool onGround = true;
};
