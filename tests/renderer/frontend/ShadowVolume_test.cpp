// Shadow volumes without a GL context: the light's shadow frustums, every
// builder's volume of a cube, an open quad and a grid crossing the frustum
// planes closed for point, offset, parallel and projected lights, the index
// ranges in their order, the turbo volumes' index rules, the choice among
// the builders, and what bad or oversized input gives.
#include "renderer/frontend/ShadowVolume.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/Interaction.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/TriSurf.h"
#include "support/WorldFixture.h"

namespace {

using tavro_test::corners_t;
using tavro_test::SurfaceModel;

// ------------------------------------------------------------ meshes

// The triangle turned so that its visible side, (c - a) x (b - a), faces along normal.
void AddTri(corners_t &out, const kaVec3 &a, const kaVec3 &b, const kaVec3 &c, const kaVec3 &normal) {
	const bool turned = (c - a).Cross(b - a) * normal < 0.0f;
	out.push_back(a);
	out.push_back(turned ? c : b);
	out.push_back(turned ? b : c);
}

void AddQuad(corners_t &out, const kaVec3 &p0, const kaVec3 &p1, const kaVec3 &p2, const kaVec3 &p3,
	const kaVec3 &normal) {
	AddTri(out, p0, p1, p2, normal);
	AddTri(out, p0, p2, p3, normal);
}

// A closed box seen from outside, each face with vertexes of its own.
corners_t Box(const kaVec3 &mins, const kaVec3 &maxs) {
	corners_t out;
	for (int axis = 0; axis < 3; axis++) {
		const int u = (axis + 1) % 3, v = (axis + 2) % 3;
		for (int side = 0; side < 2; side++) {
			kaVec3 p[4], normal(0, 0, 0);
			normal[axis] = side ? 1.0f : -1.0f;
			const float uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
			for (int k = 0; k < 4; k++) {
				p[k][axis] = side ? maxs[axis] : mins[axis];
				p[k][u] = uv[k][0] ? maxs[u] : mins[u];
				p[k][v] = uv[k][1] ? maxs[v] : mins[v];
			}
			AddQuad(out, p[0], p[1], p[2], p[3], normal);
		}
	}
	return out;
}

// A grid in the plane z = at of n x n quads from (x0, y0) on, step apart, seen from below.
corners_t Grid(float x0, float y0, float step, int n, float at) {
	corners_t out;
	for (int i = 0; i < n; i++) {
		for (int j = 0; j < n; j++) {
			const float x = x0 + i * step, y = y0 + j * step;
			AddQuad(out, kaVec3(x, y, at), kaVec3(x + step, y, at), kaVec3(x + step, y + step, at),
				kaVec3(x, y + step, at), kaVec3(0, 0, -1));
		}
	}
	return out;
}

// ------------------------------------------------------------ volumes

// Where each index of a volume points, as a homogeneous point.
std::vector<kaVec4> VolumePoints(const srfTriangles_s *shadow, const srfTriangles_s *source) {
	std::vector<kaVec4> points;
	if (shadow->shadowVertexes) {
		for (int i = 0; i < shadow->numVerts; i++) points.push_back(shadow->shadowVertexes[i].xyz);
		return points;
	}
	// the vertex-program volumes index the source's cache of near and far entries
	for (int i = 0; i < source->numVerts; i++) {
		const kaVec3 &p = source->verts[i].xyz;
		points.push_back(kaVec4(p.x, p.y, p.z, 1.0f));
		points.push_back(kaVec4(p.x, p.y, p.z, 0.0f));
	}
	return points;
}

bool SamePoint(const kaVec4 &a, const kaVec4 &b) {
	return std::fabs(a.x - b.x) < 0.02f && std::fabs(a.y - b.y) < 0.02f && std::fabs(a.z - b.z) < 0.02f &&
		a.w == b.w;
}

// Every directed edge of the volume's triangles has a reverse edge of its own.
::testing::AssertionResult IsClosed(const srfTriangles_s *shadow, const srfTriangles_s *source) {
	const std::vector<kaVec4> points = VolumePoints(shadow, source);
	struct Edge {
		kaVec4 from, to;
		bool matched;
	};
	std::vector<Edge> edges;
	for (int i = 0; i + 2 < shadow->numIndexes; i += 3) {
		for (int k = 0; k < 3; k++) {
			const int a = shadow->indexes[i + k], b = shadow->indexes[i + (k + 1) % 3];
			if (a < 0 || b < 0 || a >= int(points.size()) || b >= int(points.size())) {
				return ::testing::AssertionFailure() << "index " << a << " or " << b << " outside the points";
			}
			if (!SamePoint(points[size_t(a)], points[size_t(b)])) {
				edges.push_back({points[size_t(a)], points[size_t(b)], false});
			}
		}
	}
	for (Edge &e : edges) {
		if (e.matched) continue;
		bool found = false;
		for (Edge &r : edges) {
			if (!r.matched && &r != &e && SamePoint(r.from, e.to) && SamePoint(r.to, e.from)) {
				r.matched = e.matched = found = true;
				break;
			}
		}
		if (!found) {
			return ::testing::AssertionFailure() << "edge " << e.from.ToString() << " -> " << e.to.ToString()
												 << " has no reverse";
		}
	}
	return ::testing::AssertionSuccess() << edges.size() << " edges";
}

// The side quads first (near and far entries mixed), then the rear caps (far
// entries only), then the front caps (near entries only); turbo volumes
// interleave each front cap with its rear cap.
::testing::AssertionResult RangesInOrder(const srfTriangles_s *shadow) {
	if (!(shadow->numShadowIndexesNoCaps <= shadow->numShadowIndexesNoFrontCaps &&
			shadow->numShadowIndexesNoFrontCaps <= shadow->numIndexes && shadow->numIndexes % 3 == 0)) {
		return ::testing::AssertionFailure() << shadow->numShadowIndexesNoCaps << " / "
											 << shadow->numShadowIndexesNoFrontCaps << " / " << shadow->numIndexes;
	}
	const bool turbo = shadow->shadowCapPlaneBits == SHADOW_CAP_INFINITE;
	for (int i = 0; i < shadow->numIndexes; i += 3) {
		const int far = (shadow->indexes[i] & 1) + (shadow->indexes[i + 1] & 1) + (shadow->indexes[i + 2] & 1);
		const char *kind = i < shadow->numShadowIndexesNoCaps ? "side"
			: (turbo ? "cap" : (i < shadow->numShadowIndexesNoFrontCaps ? "rear" : "front"));
		const bool ok = kind[0] == 's' ? far == 1 || far == 2
			: kind[0] == 'c'            ? far == 0 || far == 3
			: kind[0] == 'r'            ? far == 3
										: far == 0;
		if (!ok) {
			return ::testing::AssertionFailure() << "triangle at " << i << " in the " << kind << " range has " << far
												 << " far corners";
		}
	}
	return ::testing::AssertionSuccess();
}

class ShadowVolume : public tavro_test::WorldTest {
protected:
	void SetUp() override {
		WorldTest::SetUp();
		lit = materials.Get("textures/lit");
		ASSERT_TRUE(lit->ParseText("{ diffusemap textures/lit }"));
	}
	void TearDown() override {
		tr.vertexProgramsReady = false;
		r_useTurboShadow.SetBool(true);
		r_useShadowVertexProgram.SetBool(true);
		r_useShadowProjectedCull.SetBool(true);
		r_shadows.SetBool(true);
		r_gpuShadowVolumes = false;
		for (srfTriangles_s *v : volumes) R_ReallyFreeStaticTriSurf(v);
		for (srfCullInfo_t &c : cullInfos) R_FreeInteractionCullInfo(c);
		WorldTest::TearDown();
	}

	// A caster as models give it: silhouette indexes and edges, face planes.
	srfTriangles_s *Caster(const corners_t &corners) {
		srfTriangles_s *tri = Tris(corners);
		R_CreateSilIndexes(tri);
		R_IdentifySilEdges(tri, false);
		R_DeriveFacePlanes(tri);
		return tri;
	}
	// An entity of the surface at the origin.
	kaRenderEntityLocal *EntityOf(srfTriangles_s *tri, const kaVec3 &origin = vec3_origin) {
		models.emplace_back(new SurfaceModel);
		models.back()->surfaces.push_back({0, lit, tri});
		return Entity(*models.back(), origin);
	}
	kaRenderLightLocal *AddLight(const renderLight_s &rl) { return world->lightDefs[world->AddLightDef(&rl)]; }
	// A point light at the origin reaching 100 units every way, its source at center.
	kaRenderLightLocal *PointLight(const kaVec3 &center = vec3_origin, bool parallel = false) {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.pointLight = true;
		rl.parallel = parallel;
		rl.lightRadius.Set(100, 100, 100);
		rl.lightCenter = center;
		return AddLight(rl);
	}
	// A projected light at (0, 0, 150) shining down, from 20 to 300 units away.
	kaRenderLightLocal *ProjectedLight() {
		renderLight_s rl{};
		rl.axis = mat3_identity;
		rl.origin.Set(0, 0, 150);
		rl.target.Set(0, 0, -300);
		rl.right.Set(0, -120, 0);
		rl.up.Set(120, 0, 0);
		rl.start.Set(0, 0, -20);
		rl.end.Set(0, 0, -300);
		return AddLight(rl);
	}
	// The volume, kept for freeing; cull data per call.
	srfTriangles_s *Volume(const kaRenderEntityLocal *ent, const srfTriangles_s *tri, const kaRenderLightLocal *light,
		shadowGen_t mode) {
		cullInfos.emplace_back();
		srfTriangles_s *v = R_CreateShadowVolume(ent, tri, light, mode, cullInfos.back());
		if (v) volumes.push_back(v);
		return v;
	}
	// The builder selected by the render system's state and the switches.
	enum Builder { CLIPPED, TURBO, VERTEX_PROGRAM, GPU };
	void Select(Builder b) {
		r_useTurboShadow.SetBool(b != CLIPPED);
		tr.vertexProgramsReady = b == VERTEX_PROGRAM || b == GPU;
		r_gpuShadowVolumes = b == GPU;
	}

	tavro_test::TestMaterial *lit = nullptr;
	std::vector<std::unique_ptr<SurfaceModel>> models;
	std::vector<srfTriangles_s *> volumes;
	std::deque<srfCullInfo_t> cullInfos;
};

TEST_F(ShadowVolume, ShadowFrustumsCoverTheLightBoxFromTheLight) {
	struct Case {
		const char *name;
		kaRenderLightLocal *light;
		int frustums;
		bool clippedPlanes;
	} cases[] = {
		{"centre inside", PointLight(), 6, false},
		{"centre above the box", PointLight(kaVec3(0, 0, 150)), 5, true},
		{"parallel from above", PointLight(kaVec3(0, 0, 1), true), 5, true},
		{"projected", ProjectedLight(), 1, true},
	};
	for (const Case &c : cases) {
		const kaRenderLightLocal *light = c.light;
		ASSERT_EQ(light->numShadowFrustums, c.frustums) << c.name;
		for (int i = 0; i < light->numShadowFrustums; i++) {
			const shadowFrustum_t &f = light->shadowFrustums[i];
			EXPECT_EQ(f.numPlanes, 6) << c.name;
			EXPECT_EQ(f.makeClippedPlanes, c.clippedPlanes) << c.name << " " << i;
		}
		if (!light->parms.pointLight) {
			for (int k = 0; k < 6; k++) {
				EXPECT_TRUE(light->shadowFrustums[0].planes[k] == -light->frustum[k]) << k;
			}
			continue;
		}
		// every point of the box is inside some frustum; with the source inside
		// the box, a point off the diagonal planes is inside exactly one
		for (float x = -95; x <= 95; x += 19) {
			for (float y = -91.3f; y <= 95; y += 23.7f) {
				for (float z = -97.1f; z <= 99; z += 24.3f) {
					int inside = 0;
					for (int i = 0; i < light->numShadowFrustums; i++) {
						bool in = true;
						for (int k = 0; k < 6; k++) {
							in &= light->shadowFrustums[i].planes[k].Distance(kaVec3(x, y, z)) > -0.01f;
						}
						inside += in;
					}
					if (light->parms.lightCenter == vec3_origin) {
						ASSERT_EQ(inside, 1) << c.name << " " << x << " " << y << " " << z;
					} else {
						ASSERT_GE(inside, 1) << c.name << " " << x << " " << y << " " << z;
					}
				}
			}
		}
	}
	// the frustums' far planes are the faces the light shines on: +x first
	EXPECT_TRUE(cases[0].light->shadowFrustums[0].planes[5].Compare(kaPlane(-1, 0, 0, 100), 1e-5f));
	EXPECT_TRUE(cases[0].light->shadowFrustums[5].planes[4].Compare(kaPlane(0, 0, 1, 100), 1e-5f));
}

TEST_F(ShadowVolume, EveryBuilderMakesClosedVolumesForEveryKindOfLight) {
	const corners_t cube = Box(kaVec3(20, -25, -60), kaVec3(70, 15, -10));
	corners_t quad;
	AddQuad(quad, kaVec3(-30, -20, -30), kaVec3(25, -20, -30), kaVec3(25, 35, -30), kaVec3(-30, 35, -30),
		kaVec3(0, 0, -1));
	// past the box's faces and across the diagonal planes between its frustums
	const corners_t grid = Grid(-136.5f, -129.5f, 45.5f, 6, -40.0f);
	const struct {
		const char *name;
		corners_t corners;
		bool outlineInside;  // its outline lies inside the light, so clipping keeps side quads
	} meshes[] = {{"cube", cube, true}, {"open quad", quad, true}, {"grid", grid, false}};
	const struct {
		const char *name;
		kaRenderLightLocal *light;
	} lights[] = {
		{"point", PointLight()},
		{"point with its source above", PointLight(kaVec3(0, 0, 150))},
		{"parallel", PointLight(kaVec3(0.3f, 0.2f, 1), true)},
		{"projected", ProjectedLight()},
	};
	const struct {
		const char *name;
		Builder builder;
		shadowGen_t mode;
	} builders[] = {
		{"clipped, dynamic", CLIPPED, SG_DYNAMIC},
		{"clipped, static", VERTEX_PROGRAM, SG_STATIC},
		{"turbo", TURBO, SG_DYNAMIC},
		{"vertex program", VERTEX_PROGRAM, SG_DYNAMIC},
	};
	for (const auto &m : meshes) {
		srfTriangles_s *tri = Caster(m.corners);
		const kaRenderEntityLocal *ent = EntityOf(tri);
		for (const auto &l : lights) {
			for (const auto &b : builders) {
				SCOPED_TRACE(std::string(m.name) + ", " + l.name + ", " + b.name);
				Select(b.builder);
				const srfTriangles_s *v = Volume(ent, tri, l.light, b.mode);
				ASSERT_NE(v, nullptr);
				EXPECT_TRUE(IsClosed(v, tri));
				EXPECT_TRUE(RangesInOrder(v));
				EXPECT_TRUE(v->bounds.IsCleared());
				const bool clipped = b.mode == SG_STATIC || b.builder == CLIPPED;
				if (m.outlineInside || !clipped) {
					EXPECT_GT(v->numShadowIndexesNoCaps, 0);
				}
				if (clipped) {
					EXPECT_NE(v->shadowCapPlaneBits, 0);
					EXPECT_EQ(v->shadowCapPlaneBits & ~((1 << l.light->numShadowFrustums) - 1), 0);
					// the far points are finite, on the light's far planes
					for (int i = 0; i < v->numVerts; i++) EXPECT_EQ(v->shadowVertexes[i].xyz.w, 1.0f) << i;
				} else {
					EXPECT_EQ(v->shadowCapPlaneBits, SHADOW_CAP_INFINITE);
				}
			}
		}
	}
}

TEST_F(ShadowVolume, ClippedVolumesTouchOnlyTheFrustumsTheSurfaceIsIn) {
	kaRenderLightLocal *light = PointLight();
	Select(CLIPPED);
	corners_t below;
	// under the light, wholly inside the frustum of the -z face (the sixth)
	AddQuad(below, kaVec3(-10, -10, -50), kaVec3(10, -10, -50), kaVec3(10, 10, -50), kaVec3(-10, 10, -50),
		kaVec3(0, 0, -1));
	srfTriangles_s *tri = Caster(below);
	const srfTriangles_s *v = Volume(EntityOf(tri), tri, light, SG_DYNAMIC);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->shadowCapPlaneBits, 1 << 5);
	EXPECT_EQ(v->numShadowIndexesNoCaps, 4 * 6) << "the quad's four outer edges";
	EXPECT_EQ(v->numShadowIndexesNoFrontCaps - v->numShadowIndexesNoCaps, 2 * 3);
	EXPECT_EQ(v->numIndexes - v->numShadowIndexesNoFrontCaps, 2 * 3);
	// the rear cap lies on the box's bottom face, straight below from the light
	for (int i = 1; i < v->numVerts; i += 2) {
		const kaVec4 &nearPoint = v->shadowVertexes[i - 1].xyz, &farPoint = v->shadowVertexes[i].xyz;
		EXPECT_NEAR(farPoint.z, -100.0f, 1e-3f);
		EXPECT_NEAR(farPoint.x, nearPoint.x * 2.0f, 1e-3f);
	}

	// the same quad entirely facing the light casts nothing; across the -z
	// face's diagonal planes it touches four frustums
	corners_t up;
	AddQuad(up, kaVec3(-10, -10, -50), kaVec3(10, -10, -50), kaVec3(10, 10, -50), kaVec3(-10, 10, -50),
		kaVec3(0, 0, 1));
	srfTriangles_s *facing = Caster(up);
	EXPECT_EQ(Volume(EntityOf(facing), facing, light, SG_DYNAMIC), nullptr);
	corners_t wide;
	AddQuad(wide, kaVec3(-60, -45, -30), kaVec3(55, -45, -30), kaVec3(55, 50, -30), kaVec3(-60, 50, -30),
		kaVec3(0, 0, -1));
	srfTriangles_s *across = Caster(wide);
	const srfTriangles_s *parts = Volume(EntityOf(across), across, light, SG_DYNAMIC);
	ASSERT_NE(parts, nullptr);
	EXPECT_EQ(parts->shadowCapPlaneBits, 1 | 2 | 4 | 8 | 32) << "the sides and the bottom, not the top";
	EXPECT_TRUE(IsClosed(parts, across));
}

TEST_F(ShadowVolume, DegenerateTrianglesAndALightInsideTheCasterGiveClosedVolumes) {
	kaRenderLightLocal *light = PointLight();
	corners_t withDegenerate = Box(kaVec3(20, -25, -60), kaVec3(70, 15, -10));
	// a zero-area triangle on the box and a line of three points
	withDegenerate.insert(withDegenerate.end(), {kaVec3(20, -25, -60), kaVec3(20, -25, -60), kaVec3(70, 15, -10)});
	withDegenerate.insert(withDegenerate.end(), {kaVec3(20, 0, -60), kaVec3(45, 0, -60), kaVec3(70, 0, -60)});
	const struct {
		const char *name;
		corners_t corners;
		bool noSides;   // every triangle casts: nothing is a silhouette
	} cases[] = {
		{"degenerate triangles", withDegenerate, false},
		{"light inside the caster", Box(kaVec3(-30, -35, -40), kaVec3(45, 25, 20)), true},
	};
	for (const auto &c : cases) {
		srfTriangles_s *tri = Caster(c.corners);
		const kaRenderEntityLocal *ent = EntityOf(tri);
		for (Builder b : {CLIPPED, TURBO, VERTEX_PROGRAM}) {
			SCOPED_TRACE(std::string(c.name) + " " + std::to_string(b));
			Select(b);
			const srfTriangles_s *v = Volume(ent, tri, light, SG_DYNAMIC);
			ASSERT_NE(v, nullptr);
			EXPECT_TRUE(IsClosed(v, tri));
			EXPECT_TRUE(RangesInOrder(v));
			if (c.noSides && b != CLIPPED) {
				EXPECT_EQ(v->numShadowIndexesNoCaps, 0);
			}
		}
	}
}

TEST_F(ShadowVolume, TurboVolumesWindQuadsByWhichSideCasts) {
	kaRenderLightLocal *light = PointLight();
	Select(VERTEX_PROGRAM);
	// a roof under the light: one slope faces it, the other (seen from below) does not
	const kaVec3 ridgeA(-10, -10, -40), ridgeB(-10, 10, -40);
	corners_t roof;
	AddTri(roof, ridgeA, ridgeB, kaVec3(-30, 0, -60), kaVec3(0, 0, 1));
	AddTri(roof, ridgeA, ridgeB, kaVec3(10, 0, -60), kaVec3(0, 0, -1));
	srfTriangles_s *tri = Caster(roof);
	ASSERT_GT(tri->facePlanes[0].Distance(vec3_origin), 0.0f);
	ASSERT_LT(tri->facePlanes[1].Distance(vec3_origin), 0.0f);
	const srfTriangles_s *v = Volume(EntityOf(tri), tri, light, SG_DYNAMIC);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->numVerts, 2 * tri->numVerts);
	EXPECT_EQ(v->shadowVertexes, nullptr) << "indexes into the source's shared cache";
	// the casting triangle's three edges: the ridge and two open ones
	ASSERT_EQ(v->numShadowIndexesNoCaps, 3 * 6);
	EXPECT_EQ(v->numIndexes, v->numShadowIndexesNoFrontCaps);
	EXPECT_EQ(v->numIndexes - v->numShadowIndexesNoCaps, 6) << "a front and a rear cap";
	int quads = 0;
	for (int i = 0; i < tri->numSilEdges; i++) {
		const silEdge_t &e = tri->silEdges[i];
		if (e.plane1 != 1 && e.plane2 != 1) {
			continue;
		}
		// the near entry of vertex v is 2v, its far entry 2v + 1
		const int a = 2 * e.vert1, b = 2 * e.vert2;
		const bool firstFaces = e.plane1 == 0;
		const std::vector<int> want = firstFaces ? std::vector<int>{a, b + 1, b, a, a + 1, b + 1}
												 : std::vector<int>{a, b, b + 1, a + 1, a, b + 1};
		bool found = false;
		for (int j = 0; j < v->numShadowIndexesNoCaps && !found; j += 6) {
			found = std::vector<int>(v->indexes + j, v->indexes + j + 6) == want;
		}
		EXPECT_TRUE(found) << "edge " << i << ": planes " << e.plane1 << ", " << e.plane2;
		quads++;
	}
	EXPECT_EQ(quads, 3);
	// the caps come from the triangle's own indexes
	const glIndex_t *cap = v->indexes + v->numShadowIndexesNoCaps;
	const int x = tri->indexes[3], y = tri->indexes[4], z = tri->indexes[5];
	EXPECT_EQ(std::vector<int>(cap, cap + 6), (std::vector<int>{2 * z, 2 * y, 2 * x, 2 * x + 1, 2 * y + 1, 2 * z + 1}));

	// the CPU form keeps pairs for the casting vertexes only, the far entry
	// the point itself with w 0, which the shadow program extrudes from the light
	Select(TURBO);
	const srfTriangles_s *cpu = Volume(EntityOf(tri), tri, light, SG_DYNAMIC);
	ASSERT_NE(cpu, nullptr);
	ASSERT_EQ(cpu->numVerts, 2 * 3);
	for (int i = 0; i < cpu->numVerts; i += 2) {
		const kaVec4 &n = cpu->shadowVertexes[i].xyz, &f = cpu->shadowVertexes[i + 1].xyz;
		EXPECT_EQ(n.w, 1.0f);
		EXPECT_EQ(f.w, 0.0f);
		EXPECT_EQ(f.ToVec3(), n.ToVec3());
		EXPECT_GT(n.x, -10.5f) << "a corner of the casting slope";
	}
}

TEST_F(ShadowVolume, ProjectedCullTurnsTrianglesOutsideTheLightIntoFacingOnes) {
	kaRenderLightLocal *light = PointLight();
	Select(VERTEX_PROGRAM);
	// seen from below: the first crosses the light's +x face, the second lies wholly past it
	corners_t pair;
	AddTri(pair, kaVec3(80, -10, -50), kaVec3(105, -5, -50), kaVec3(105, 15, -50), kaVec3(0, 0, -1));
	AddTri(pair, kaVec3(105, -5, -50), kaVec3(130, 5, -50), kaVec3(105, 15, -50), kaVec3(0, 0, -1));
	srfTriangles_s *tri = Caster(pair);
	const struct {
		bool cull;
		int secondFacing, sideIndexes, capIndexes;
	} cases[] = {
		{true, 1, 3 * 6, 6},     // the shared edge becomes a silhouette
		{false, 0, 4 * 6, 12},   // both cast: only the outline
	};
	for (const auto &c : cases) {
		r_useShadowProjectedCull.SetBool(c.cull);
		const srfTriangles_s *v = Volume(EntityOf(tri), tri, light, SG_DYNAMIC);
		ASSERT_NE(v, nullptr) << c.cull;
		EXPECT_EQ(cullInfos.back().facing[1], c.secondFacing) << c.cull;
		EXPECT_EQ(v->numShadowIndexesNoCaps, c.sideIndexes) << c.cull;
		EXPECT_EQ(v->numIndexes - v->numShadowIndexesNoCaps, c.capIndexes) << c.cull;
		EXPECT_TRUE(IsClosed(v, tri)) << c.cull;
	}
}

TEST_F(ShadowVolume, TheSwitchesAndTheModeChooseTheBuilder) {
	kaRenderLightLocal *light = PointLight();
	srfTriangles_s *tri = Caster(Box(kaVec3(20, -25, -60), kaVec3(70, 15, -10)));
	const kaRenderEntityLocal *ent = EntityOf(tri);
	const struct {
		const char *name;
		shadowGen_t mode;
		bool turbo, programs, vertexProgram, gpu;
		Builder want;
	} cases[] = {
		{"dynamic", SG_DYNAMIC, true, true, true, false, VERTEX_PROGRAM},
		{"dynamic, GPU switch", SG_DYNAMIC, true, true, true, true, GPU},
		{"dynamic, no programs", SG_DYNAMIC, true, false, true, false, TURBO},
		{"dynamic, no shadow program", SG_DYNAMIC, true, true, false, false, TURBO},
		{"dynamic, no turbo", SG_DYNAMIC, false, true, true, false, CLIPPED},
		{"static", SG_STATIC, true, true, true, false, CLIPPED},
	};
	for (const auto &c : cases) {
		r_useTurboShadow.SetBool(c.turbo);
		tr.vertexProgramsReady = c.programs;
		r_useShadowVertexProgram.SetBool(c.vertexProgram);
		r_gpuShadowVolumes = c.gpu;
		const int counted = tr.pc.c_createShadowVolumes;
		const srfTriangles_s *v = Volume(ent, tri, light, c.mode);
		ASSERT_NE(v, nullptr) << c.name;
		EXPECT_EQ(tr.pc.c_createShadowVolumes, counted + 1) << c.name;
		const Builder got = v->gpuShadow ? GPU
			: !v->shadowVertexes         ? VERTEX_PROGRAM
			: v->shadowCapPlaneBits == SHADOW_CAP_INFINITE ? TURBO : CLIPPED;
		EXPECT_EQ(got, c.want) << c.name;
	}
	// the GPU placeholder: two indexes and what a program would need
	const srfTriangles_s *gpu = volumes[1];
	ASSERT_NE(gpu->gpuShadow, nullptr);
	EXPECT_EQ(gpu->numIndexes, 2);
	EXPECT_EQ(gpu->numShadowIndexesNoFrontCaps, 2);
	EXPECT_EQ(gpu->numShadowIndexesNoCaps, 1);
	EXPECT_EQ(gpu->numVerts, 2 * tri->numVerts);
	EXPECT_EQ(gpu->shadowCapPlaneBits, SHADOW_CAP_INFINITE);
	EXPECT_EQ(gpu->gpuShadow->source, tri);
	EXPECT_EQ(gpu->gpuShadow->localLightOrigin, vec3_origin);
	EXPECT_EQ(gpu->gpuShadow->planeBits, 0) << "the box lies well inside every plane of the light";
	EXPECT_EQ(R_ShadowDotOrder(), 0);
}

TEST_F(ShadowVolume, BadInputGivesAnErrorOrNoVolume) {
	kaRenderLightLocal *light = PointLight();
	srfTriangles_s *tri = Caster(Box(kaVec3(20, -25, -60), kaVec3(70, 15, -10)));
	const kaRenderEntityLocal *ent = EntityOf(tri);
	Select(CLIPPED);

	r_shadows.SetBool(false);
	EXPECT_EQ(Volume(ent, tri, light, SG_DYNAMIC), nullptr) << "shadows off";
	r_shadows.SetBool(true);
	EXPECT_EQ(Volume(ent, tri, light, SG_OFFLINE), nullptr) << "nothing builds the optimiser's volumes";

	const struct {
		int srfTriangles_s::*count;
		int value;
		const char *error;
	} counts[] = {
		{&srfTriangles_s::numIndexes, -3, "R_CreateShadowVolume: tri->numIndexes = -3"},
		{&srfTriangles_s::numVerts, -1, "R_CreateShadowVolume: tri->numVerts = -1"},
		{&srfTriangles_s::numSilEdges, 0, ""},
		{&srfTriangles_s::numIndexes, 0, ""},
	};
	for (const auto &c : counts) {
		const int kept = tri->*c.count;
		tri->*c.count = c.value;
		if (c.error[0]) {
			EXPECT_EQ(ErrorOf([&] { Volume(ent, tri, light, SG_STATIC); }), c.error);
		} else {
			EXPECT_EQ(Volume(ent, tri, light, SG_STATIC), nullptr) << c.value;
		}
		tri->*c.count = kept;
	}
	const int plane = tri->silEdges[0].plane2;
	tri->silEdges[0].plane2 = tri->numIndexes / 3 + 1;
	EXPECT_EQ(ErrorOf([&] { Volume(ent, tri, light, SG_STATIC); }), "Bad sil planes");
	Select(VERTEX_PROGRAM);
	EXPECT_NE(Volume(ent, tri, light, SG_DYNAMIC), nullptr) << "the turbo forms pass over a bad edge";
	tri->silEdges[0].plane2 = plane;
}

TEST_F(ShadowVolume, AVolumePastTheScratchIsAbandoned) {
	kaRenderLightLocal *light = PointLight();
	// 20,000 casting triangles under the light: 60,000 front cap indexes and as many rear
	corners_t many;
	for (int i = 0; i < 100; i++) {
		for (int j = 0; j < 100; j++) {
			const float x = -40 + i * 0.8f, y = -40 + j * 0.8f;
			AddQuad(many, kaVec3(x, y, -60), kaVec3(x + 0.6f, y, -60), kaVec3(x + 0.6f, y + 0.6f, -60),
				kaVec3(x, y + 0.6f, -60), kaVec3(0, 0, -1));
		}
	}
	srfTriangles_s *tri = Caster(many);
	const kaRenderEntityLocal *ent = EntityOf(tri);
	Select(CLIPPED);
	EXPECT_EQ(Volume(ent, tri, light, SG_DYNAMIC), nullptr);
	// within the scratch again once fewer triangles cast
	srfTriangles_s *fewer = Caster(corners_t(many.begin(), many.begin() + 3 * 2000));
	const srfTriangles_s *v = Volume(EntityOf(fewer), fewer, light, SG_DYNAMIC);
	ASSERT_NE(v, nullptr);
	EXPECT_EQ(v->numIndexes, 2000 * 3 * 2 + 1000 * 4 * 6) << "caps of every triangle, four sides of every quad";
	Select(VERTEX_PROGRAM);
	EXPECT_NE(Volume(ent, tri, light, SG_DYNAMIC), nullptr) << "the turbo forms have no such limit";
}

}  // namespace
