// Hand-built area-awareness files, filled directly as the compiler fills one:
// axis-aligned box areas, an area tree cut along the boxes' sides with solid
// space around every box, and the links, portals and clusters a test lays
// down. Areas share vertices and edges where their boxes touch, so a link can
// name the edge it crosses (SharedEdge). With shareFaces set, two boxes whose
// sides are the same rectangle share that face as the compiler stores it:
// one face with an area on each side and no solid or floor flag. Face loops
// run clockwise seen from the side the face's plane faces, as the compiler's
// windings do.
#pragma once

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>
#include <utility>
#include <vector>

#include "vesk/ai/AASFile.h"

class AASBuilder {
public:
	// The area number of a new box area; it lies in cluster 1 unless a test
	// puts it elsewhere.
	int AddArea(const kaBounds &bounds, int flags = AREA_FLOOR | AREA_REACHABLE_WALK, int contents = 0) {
		areas.push_back({ bounds, flags, contents, 1, { 0, 0 } });
		return int(areas.size());
	}
	void SetCluster(int areaNum, int cluster) { areas[size_t(areaNum - 1)].cluster = cluster; }
	// Makes the area the portal between two clusters; returns the portal number.
	int MakePortal(int areaNum, int frontCluster, int backCluster) {
		Area &area = areas[size_t(areaNum - 1)];
		area.contents |= AREACONTENTS_CLUSTERPORTAL;
		area.portalClusters[0] = frontCluster;
		area.portalClusters[1] = backCluster;
		portalAreas.push_back(areaNum);
		area.cluster = -int(portalAreas.size());
		return int(portalAreas.size());
	}
	// A link, kept in the order given.
	void AddReach(int from, int to, int travelType, const kaVec3 &start, const kaVec3 &end, int travelTime,
		int edgeNum = 0) {
		links.push_back({ from, to, travelType, start, end, travelTime, edgeNum, {} });
	}
	// Adds key/value pairs to the last link, which must be a special one.
	void AddSpecialKey(const char *key, const char *value) { links.back().keys.push_back({ key, value }); }

	// Fills the file: every list, the reversed links and the derived data.
	void Build(kaAASFileLocal &file) {
		file.Clear();
		file.DeleteClusters();
		file.settings = settings;
		file.edges.Append(aasEdge_s{ { 0, 0 } });
		file.faces.Append(aasFace_s{});
		file.areas.Append(aasArea_s{});
		file.nodes.Append(aasNode_s{});
		this->file = &file;
		planeNums.clear();
		vertexNums.clear();
		edgeNums.clear();
		faceNums.clear();
		for (size_t i = 0; i < areas.size(); i++) {
			AddAreaRecord(int(i) + 1);
		}
		std::vector<int> all;
		for (size_t i = 0; i < areas.size(); i++) {
			all.push_back(int(i) + 1);
		}
		if (!all.empty()) {
			const kaBounds cell(kaVec3(-1e9f, -1e9f, -1e9f), kaVec3(1e9f, 1e9f, 1e9f));
			BuildNode(all, cell);
		}
		AddClusters();
		for (const Link &l : links) {
			kaReachability *reach = AAS_NewReachability(l.travelType);
			reach->toAreaNum = short(l.to);
			reach->fromAreaNum = short(l.from);
			reach->start = l.start;
			reach->end = l.end;
			reach->travelTime = uint16_t(l.travelTime);
			reach->edgeNum = l.edgeNum;
			for (const auto &kv : l.keys) {
				static_cast<kaReachability_Special *>(reach)->dict.Set(kv.first, kv.second);
			}
			// appended: the list keeps the order the links were added in
			kaReachability **tail = &file.areas[l.from].reach;
			while (*tail) {
				tail = &(*tail)->next;
			}
			*tail = reach;
		}
		for (int i = 0; i < file.areas.Num(); i++) {
			file.areas[i].travelFlags = file.AreaContentsTravelFlags(i);
		}
		file.LinkReversedReachability();
		file.FinishAreas();
	}

	// The edge between two points (in either order), 0 when no box has it.
	int SharedEdge(const kaVec3 &a, const kaVec3 &b) const {
		auto va = vertexNums.find(Key(a)), vb = vertexNums.find(Key(b));
		if (va == vertexNums.end() || vb == vertexNums.end()) {
			return 0;
		}
		auto e = edgeNums.find(std::minmax(va->second, vb->second));
		return e == edgeNums.end() ? 0 : e->second;
	}

	kaAASSettings settings;
	bool shareFaces = false;

private:
	struct Area {
		kaBounds bounds;
		int flags;
		int contents;
		int cluster;
		int portalClusters[2];
	};
	struct Link {
		int from, to, travelType;
		kaVec3 start, end;
		int travelTime, edgeNum;
		std::vector<std::pair<const char *, const char *>> keys;
	};
	typedef std::tuple<float, float, float> VertexKey;
	// axis, position on it, then the rectangle's bounds on the other two axes
	typedef std::tuple<int, float, float, float, float, float> FaceKey;

	static VertexKey Key(const kaVec3 &v) { return VertexKey(v.x, v.y, v.z); }

	// The plane with the axis as its normal through dist: an even number,
	// its opposite the odd one after it.
	int AxisPlane(int axis, float dist) {
		auto key = std::make_pair(axis, dist);
		auto found = planeNums.find(key);
		if (found != planeNums.end()) {
			return found->second;
		}
		kaVec3 normal(0.0f, 0.0f, 0.0f);
		normal[axis] = 1.0f;
		const int num = file->planeList.Num();
		file->planeList.Append(kaPlane(normal, dist));
		file->planeList.Append(-kaPlane(normal, dist));
		planeNums[key] = num;
		return num;
	}

	int Vertex(const kaVec3 &v) {
		auto found = vertexNums.find(Key(v));
		if (found != vertexNums.end()) {
			return found->second;
		}
		const int num = file->vertices.Append(v);
		vertexNums[Key(v)] = num;
		return num;
	}

	// The signed edge from a to b.
	int Edge(int a, int b) {
		auto key = std::minmax(a, b);
		auto found = edgeNums.find(key);
		int num;
		if (found != edgeNums.end()) {
			num = found->second;
		} else {
			num = file->edges.Append(aasEdge_s{ { key.first, key.second } });
			edgeNums[key] = num;
		}
		return file->edges[num].vertexNum[0] == a ? num : -num;
	}

	// Six faces, each walked round its four corners; the bottom one is a
	// floor when the area has one.
	void AddAreaRecord(int areaNum) {
		const Area &a = areas[size_t(areaNum - 1)];
		aasArea_s area = {};
		area.flags = uint16_t(a.flags);
		area.contents = uint16_t(a.contents);
		area.firstFace = file->faceIndex.Num();
		area.numFaces = 6;
		area.cluster = short(a.cluster);
		for (int axis = 0; axis < 3; axis++) {
			for (int side = 0; side < 2; side++) {
				const int u = (axis + 1) % 3, w = (axis + 2) % 3;
				const float c = a.bounds[side][axis];
				const FaceKey faceKey(axis, c, a.bounds[0][u], a.bounds[1][u], a.bounds[0][w], a.bounds[1][w]);
				auto shared = faceNums.find(faceKey);
				if (shareFaces && shared != faceNums.end() && file->faces[shared->second].areas[side] == 0) {
					aasFace_s &face = file->faces[shared->second];
					face.areas[side] = short(areaNum);
					face.flags = 0;
					file->faceIndex.Append(side == 0 ? shared->second : -shared->second);
					continue;
				}
				kaVec3 corners[4];
				const int order[4][2] = { { 0, 0 }, { 0, 1 }, { 1, 1 }, { 1, 0 } };
				for (int k = 0; k < 4; k++) {
					corners[k][axis] = c;
					corners[k][u] = a.bounds[order[k][0]][u];
					corners[k][w] = a.bounds[order[k][1]][w];
				}
				aasFace_s face = {};
				face.planeNum = uint16_t(AxisPlane(axis, c));
				face.flags = FACE_SOLID;
				if (axis == 2 && side == 0 && (a.flags & AREA_FLOOR)) {
					face.flags |= FACE_FLOOR;
				}
				face.firstEdge = file->edgeIndex.Num();
				face.numEdges = 4;
				for (int k = 0; k < 4; k++) {
					file->edgeIndex.Append(Edge(Vertex(corners[k]), Vertex(corners[(k + 1) % 4])));
				}
				// the min side's plane faces into the box, the max side's out of it
				face.areas[side] = short(areaNum);
				const int faceNum = file->faces.Append(face);
				file->faceIndex.Append(side == 0 ? faceNum : -faceNum);
				faceNums[faceKey] = faceNum;
			}
		}
		file->areas.Append(area);
	}

	int NewNode(int planeNum) {
		aasNode_s node = {};
		node.planeNum = uint16_t(planeNum);
		return file->nodes.Append(node);
	}

	// A node that splits the areas on a side of one of them, or the solid
	// round the one area left; returns the child number for its parent.
	int BuildNode(const std::vector<int> &list, const kaBounds &cell) {
		if (list.empty()) {
			return 0;
		}
		if (list.size() == 1) {
			return Carve(list[0], 0, cell);
		}
		for (int axis = 0; axis < 3; axis++) {
			for (int a : list) {
				for (int side = 0; side < 2; side++) {
					const float d = areas[size_t(a - 1)].bounds[side][axis];
					std::vector<int> front, back;
					for (int b : list) {
						const kaBounds &bb = areas[size_t(b - 1)].bounds;
						if (bb[1][axis] <= d) {
							back.push_back(b);
						} else if (bb[0][axis] >= d) {
							front.push_back(b);
						}
					}
					if (front.empty() || back.empty() || front.size() + back.size() != list.size()) {
						continue;
					}
					const int node = NewNode(AxisPlane(axis, d));
					kaBounds frontCell = cell, backCell = cell;
					frontCell[0][axis] = d;
					backCell[1][axis] = d;
					const int frontChild = BuildNode(front, frontCell);
					const int backChild = BuildNode(back, backCell);
					file->nodes[node].children[0] = frontChild;
					file->nodes[node].children[1] = backChild;
					return node;
				}
			}
		}
		// overlapping boxes cannot be cut apart
		return 0;
	}

	// Solid beyond every side of the box that its cell does not already end at.
	int Carve(int areaNum, int face, const kaBounds &cell) {
		const kaBounds &b = areas[size_t(areaNum - 1)].bounds;
		for (; face < 6; face++) {
			const int axis = face / 2, side = face % 2;
			if (b[side][axis] != cell[side][axis]) {
				break;
			}
		}
		if (face == 6) {
			return -areaNum;
		}
		const int axis = face / 2, side = face % 2;
		const int node = NewNode(AxisPlane(axis, b[side][axis]));
		const int inside = Carve(areaNum, face + 1, cell);
		file->nodes[node].children[side] = inside;
		file->nodes[node].children[side ^ 1] = 0;
		return node;
	}

	// Each cluster numbers its areas and the portal areas on its border in
	// area order; every area has links, so all of them are reachable.
	void AddClusters() {
		for (size_t p = 0; p < portalAreas.size(); p++) {
			aasPortal_s portal = {};
			portal.areaNum = short(portalAreas[p]);
			portal.clusters[0] = short(areas[size_t(portalAreas[p] - 1)].portalClusters[0]);
			portal.clusters[1] = short(areas[size_t(portalAreas[p] - 1)].portalClusters[1]);
			file->portals.Append(portal);
		}
		int numClusters = 1;
		for (const Area &a : areas) {
			numClusters = std::max(numClusters, std::max(a.cluster, std::max(a.portalClusters[0], a.portalClusters[1])));
		}
		for (int c = 1; c <= numClusters; c++) {
			aasCluster_s cluster = {};
			cluster.firstPortal = file->portalIndex.Num();
			for (size_t i = 0; i < areas.size(); i++) {
				const Area &a = areas[i];
				if (a.cluster == c) {
					file->areas[int(i) + 1].clusterAreaNum = short(cluster.numAreas++);
				} else if (a.cluster < 0 && (a.portalClusters[0] == c || a.portalClusters[1] == c)) {
					aasPortal_s &portal = file->portals[-a.cluster];
					portal.clusterAreaNum[a.portalClusters[0] == c ? 0 : 1] = short(cluster.numAreas++);
					file->portalIndex.Append(-a.cluster);
					cluster.numPortals++;
				}
			}
			cluster.numReachableAreas = cluster.numAreas;
			file->clusters.Append(cluster);
		}
	}

	std::vector<Area> areas;
	std::vector<Link> links;
	std::vector<int> portalAreas;
	kaAASFileLocal *file = nullptr;
	std::map<std::pair<int, float>, int> planeNums;
	std::map<VertexKey, int> vertexNums;
	std::map<std::pair<int, int>, int> edgeNums;
	std::map<FaceKey, int> faceNums;
};
