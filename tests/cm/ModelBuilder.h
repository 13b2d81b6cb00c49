// Collision models made straight from polygons and brushes, for tests and
// benchmarks: vertices and edges shared the way the map builder shares them
// (an edge is shared only by polygons walking it in opposite directions), then
// the axial tree, the edge normals and the statistics.
#pragma once

#include <map>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "cm/CollisionModel_local.h"
#include "kalib/Heap.h"
#include "renderer/material/Material.h"
#include "support/DeclRecord.h"

namespace cm_test {

// A material with a name: the collision model reads its contents and sides
// and writes its name.
class CollisionMaterial : public kaMaterial {
public:
	explicit CollisionMaterial(const std::string &name) : record(this, name, DECL_MATERIAL, 0) { base = &record; }
	tavro_test::DeclRecord record;
};

// The material of that name, one per name for the whole program (kept to
// its end, so that models read in any test find the same records).
inline CollisionMaterial *NamedMaterial(const std::string &name) {
	static std::map<std::string, CollisionMaterial *> *materials = new std::map<std::string, CollisionMaterial *>;
	CollisionMaterial *&m = (*materials)[name];
	if (!m) {
		m = new CollisionMaterial(name);
	}
	return m;
}

// A named material set to the given contents and sidedness.
inline const kaMaterial *MaterialWith(const std::string &name, int contents, int cullType = CT_FRONT_SIDED) {
	CollisionMaterial *m = NamedMaterial(name);
	m->contentsFlags = contents;
	m->cullType = cullType;
	m->createBackSides = false;
	m->surfaceFlags = 0;
	return m;
}

// Solid, front-sided materials for models whose materials only need to differ.
inline const kaMaterial *FakeMaterial(int n) {
	return MaterialWith("textures/cm/fake" + std::to_string(n & 7), CONTENTS_SOLID);
}

// A polygon given by its corners, counter-clockwise seen from the side its
// normal faces.
struct PolySpec {
	std::vector<kaVec3> points;
	int contents = CONTENTS_SOLID;
	const kaMaterial *material = nullptr;
	bool explicitPlane = false;
	kaPlane plane{0, 0, 0, 0};
};

struct BrushSpec {
	std::vector<kaPlane> planes;  // normals out
	kaBounds bounds;
	int contents = CONTENTS_SOLID;
};

// Collects polygons and brushes, then makes one model of them.
class ModelBuilder {
public:
	explicit ModelBuilder(std::string modelName = "model") : name(std::move(modelName)) {}

	void AddPolygon(const std::vector<kaVec3> &points, int contents = CONTENTS_SOLID) {
		PolySpec p;
		p.points = points;
		p.contents = contents;
		polys.push_back(p);
	}
	void AddPolygon(const PolySpec &p) { polys.push_back(p); }
	void AddBrush(const BrushSpec &b) { brushes.push_back(b); }

	// The six faces of a box, facing out (or in, for a room), and its brush.
	void AddBox(const kaBounds &b, int contents = CONTENTS_SOLID, bool facesOut = true, bool withBrush = true) {
		kaVec3 c[8];
		b.ToPoints(c);  // 0-3 around the low-z face, counter-clockwise seen from +z; 4-7 above them
		const int faces[6][4] = {
			{3, 2, 1, 0}, {4, 5, 6, 7}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7},
		};
		for (const auto &f : faces) {
			std::vector<kaVec3> pts;
			for (int i = 0; i < 4; i++) {
				pts.push_back(c[f[facesOut ? i : 3 - i]]);
			}
			AddPolygon(pts, contents);
		}
		if (withBrush) {
			BrushSpec brush;
			brush.bounds = b;
			brush.contents = contents;
			brush.planes = {
				kaPlane(1, 0, 0, -b[1].x), kaPlane(-1, 0, 0, b[0].x), kaPlane(0, 1, 0, -b[1].y),
				kaPlane(0, -1, 0, b[0].y), kaPlane(0, 0, 1, -b[1].z), kaPlane(0, 0, -1, b[0].z),
			};
			AddBrush(brush);
		}
	}

	// The model, with everything on its root (no tree) or in an axial tree.
	cm_model_t *Build(kaCollisionModelManagerLocal &cm, bool tree = true) {
		cm_model_t *model = cm.AllocModel();
		model->name = name.c_str();
		model->rootNode = cm.AllocNode(model, 8);
		model->rootNode->axis = -1;
		model->numNodes = 1;

		std::vector<kaVec3> verts;
		std::map<std::pair<int, int>, int> edgeOf;  // (from, to) -> signed edge number
		std::vector<std::pair<int, int>> edgeVerts(1, {0, 0});
		std::vector<std::vector<int>> loops;
		std::map<std::tuple<float, float, float>, int> vertexOf;
		auto vertex = [&](const kaVec3 &p) {
			auto found = vertexOf.emplace(std::make_tuple(p.x, p.y, p.z), int(verts.size()));
			if (found.second) {
				verts.push_back(p);
			}
			return found.first->second;
		};
		for (const PolySpec &p : polys) {
			std::vector<int> loop;
			const int n = int(p.points.size());
			for (int i = 0; i < n; i++) {
				const int a = vertex(p.points[i]);
				const int b = vertex(p.points[(i + 1) % n]);
				auto back = edgeOf.find({b, a});
				if (back != edgeOf.end() && back->second > 0) {
					loop.push_back(-back->second);  // shared in the opposite direction
				} else {
					edgeVerts.push_back({a, b});
					const int e = int(edgeVerts.size() - 1);
					edgeOf[{a, b}] = e;
					loop.push_back(e);
				}
			}
			loops.push_back(loop);
		}
		model->maxVertices = model->numVertices = int(verts.size());
		model->vertices = static_cast<cm_vertex_t *>(Mem_ClearedAlloc(int(verts.size() * sizeof(cm_vertex_t)) + 1));
		for (size_t i = 0; i < verts.size(); i++) {
			model->vertices[i].point = verts[i];
		}
		model->maxEdges = model->numEdges = int(edgeVerts.size());
		model->edges = static_cast<cm_edge_t *>(Mem_ClearedAlloc(int(edgeVerts.size() * sizeof(cm_edge_t))));
		for (size_t i = 1; i < edgeVerts.size(); i++) {
			model->edges[i].vertexNums[0] = edgeVerts[i].first;
			model->edges[i].vertexNums[1] = edgeVerts[i].second;
		}
		for (size_t i = 0; i < polys.size(); i++) {
			const PolySpec &spec = polys[i];
			const std::vector<int> &loop = loops[i];
			cm_polygon_t *p = cm.AllocPolygon(model, int(loop.size()));
			p->numEdges = int(loop.size());
			p->bounds.Clear();
			for (size_t j = 0; j < loop.size(); j++) {
				p->edges[j] = loop[j];
				model->edges[loop[j] < 0 ? -loop[j] : loop[j]].numUsers++;
				p->bounds.AddPoint(spec.points[j]);
			}
			if (spec.explicitPlane) {
				p->plane = spec.plane;
			} else {
				kaVec3 normal = (spec.points[1] - spec.points[0]).Cross(spec.points[2] - spec.points[1]);
				normal.Normalize();
				p->plane.SetNormal(normal);
				p->plane.FitThroughPoint(spec.points[0]);
			}
			p->contents = spec.contents;
			p->material = spec.material ? spec.material : FakeMaterial(1);
			p->checkCount = 0;
			cm.AddPolygonToNode(model, model->rootNode, p);
		}
		for (const BrushSpec &spec : brushes) {
			cm_brush_t *b = cm.AllocBrush(model, int(spec.planes.size()));
			b->numPlanes = int(spec.planes.size());
			for (size_t j = 0; j < spec.planes.size(); j++) {
				b->planes[j] = spec.planes[j];
			}
			b->bounds = spec.bounds;
			b->contents = spec.contents;
			b->material = FakeMaterial(2);
			b->primitiveIndex = 0;
			b->checkCount = 0;
			cm.AddBrushToNode(model, model->rootNode, b);
		}
		if (tree) {
			cm.CreateAxialBSPTree(model, model->rootNode);
		}
		cm.checkCount++;
		cm.CalculateEdgeNormals(model, model->rootNode);
		cm.FinishModelStatistics(model);
		return model;
	}

	// Builds the model and puts it into the manager's table.
	cmHandle_t Add(kaCollisionModelManagerLocal &cm, bool tree = true) { return cm.AddModel(Build(cm, tree)); }

	std::string name;
	std::vector<PolySpec> polys;
	std::vector<BrushSpec> brushes;
};

}  // namespace cm_test
