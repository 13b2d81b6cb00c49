// The screen rectangle where an entity's shadow can fall inside a light:
// the light's box and the entity's box as small convex polyhedra in
// homogeneous coordinates, the entity's box extruded away from the light to
// infinity, the edges of each clipped by the other, and the ends of what is
// left projected onto the screen. Everything lives in fixed arrays.
#include <algorithm>
#include <cstdio>

#include "kalib/Color.h"
#include "kalib/bv/Bounds.h"
#include "kalib/math/Math.h"
#include "kalib/math/Matrix.h"
#include "renderer/RenderSystemLocal.h"
#include "renderer/frontend/RenderWorldLocal.h"
#include "renderer/frontend/ShadowScissor.h"
#include "renderer/frontend/ShadowVolume.h"
#include "renderer/frontend/TriSurf.h"

// ------------------------------------------------------------ homogeneous helpers

kaVec3 homogeneous_difference(const kaVec4 &a, const kaVec4 &b) {
	// With both w 1 this is b - a. With a finite and b at infinity it is b's own direction, so one
	// formula serves both kinds of corner.
	return kaVec3(b.x * a.w - a.x * b.w, b.y * a.w - a.y * b.w, b.z * a.w - a.z * b.w);
}

void compute_homogeneous_plane(kaVec4 a, kaVec4 b, kaVec4 c, kaVec4 &plane) {
	// the plane is fixed by a finite point: turn the corners until one leads
	for (int turn = 0; turn < 2 && a.w == 0.0f; turn++) {
		// Turning a, b, c into b, c, a keeps the winding, so the normal keeps its side. Two turns
		// are enough to try all three corners as the lead.
		const kaVec4 t = a;
		a = b;
		b = c;
		c = t;
	}
	if (a.w == 0.0f) {
		return;
	}
	const kaVec3 vb = homogeneous_difference(a, b);
	const kaVec3 vc = homogeneous_difference(a, c);
	kaVec3 n = vb.Cross(vc);
	n *= kaMath::InvSqrt(n.LengthSqr());
	// Dividing by a.w makes the plane evaluate to zero at a whatever its scale; the test above has
	// ruled out w 0.
	plane.Set(n.x, n.y, n.z, -(n * a.ToVec3()) / a.w);
}

MyArray<int, 4> four_ints(int a, int b, int c, int d) {
	MyArray<int, 4> ints;
	ints.append(a);
	ints.append(b);
	ints.append(c);
	ints.append(d);
	return ints;
}

kaMat4 make_kaMat4(const float m[16]) {
	// Each row gathers every fourth element, so the translation in m[12] to m[14] ends up in the
	// last column, where m * point expects it.
	return kaMat4(m[0], m[4], m[8], m[12], m[1], m[5], m[9], m[13], m[2], m[6], m[10], m[14], m[3], m[7], m[11],
		m[15]);
}

kaVec3 v4to3(const kaVec4 &v) {
	// Only for points with a nonzero w; a direction has no finite position to return.
	return kaVec3(v.x / v.w, v.y / v.w, v.z / v.w);
}

// ------------------------------------------------------------ polyhedra

void polyhedron::add_quad(int va, int vb, int vc, int vd) {
	polyFace face;
	face.corners = four_ints(va, vb, vc, vd);
	faces.append(face);
}

// Faces wound alike run a shared edge in opposite directions, so a to b in one is matched with b
// to a in a later one. Both sides are marked at once, which lists each shared edge a single time.
// An edge without a partner keeps -1 and stays out of edges; make_sv finds the outline by that.
void polyhedron::compute_neighbors() {
	edges.len = 0;
	for (int i = 0; i < faces.len; i++) {
		polyFace &face = faces[i];
		face.neighbors.len = face.corners.len;
		for (int k = 0; k < face.corners.len; k++) {
			face.neighbors[k] = -1;
		}
	}
	for (int i = 0; i < faces.len; i++) {
		polyFace &fi = faces[i];
		for (int k = 0; k < fi.corners.len; k++) {
			if (fi.neighbors[k] != -1) {
				continue;
			}
			const int a = fi.corners[k], b = fi.corners[(k + 1) % fi.corners.len];
			bool found = false;
			for (int j = i + 1; j < faces.len && !found; j++) {
				polyFace &fj = faces[j];
				for (int m = 0; m < fj.corners.len; m++) {
					const int c = fj.corners[m], d = fj.corners[(m + 1) % fj.corners.len];
					if (c == b && d == a) {
						polyEdge edge;
						edge.ends[0] = a;
						edge.ends[1] = b;
						edge.faces[0] = i;
						edge.faces[1] = j;
						edges.append(edge);
						fi.neighbors[k] = j;
						fj.neighbors[m] = i;
						found = true;
						break;
					}
					// The same direction in two faces means their windings disagree; this is
					// reported but not paired, and the search goes on.
					if (c == a && d == b) {
						fprintf(stderr, "why am I here?\n");
					}
				}
			}
		}
	}
}

void polyhedron::recompute_planes() {
	for (int i = 0; i < faces.len; i++) {
		const MyArray<int, 4> &c = faces[i].corners;
		compute_homogeneous_plane(points[c[0]], points[c[1]], points[c[2]], faces[i].plane);
	}
}

void polyhedron::transform(const kaMat4 &m) {
	for (int i = 0; i < points.len; i++) {
		points[i] = m * points[i];
	}
	recompute_planes();
}

// The cube of side 2 around the origin, its topology computed once.
static const polyhedron &UnitBox() {
	static polyhedron box;
	static bool made = false;
	if (!made) {
		const float corners[8][3] = {
			{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}, {-1, -1, -1}, {1, -1, -1}, {1, 1, -1}, {-1, 1, -1},
		};
		for (const auto &c : corners) {
			box.points.append(kaVec4(c[0], c[1], c[2], 1.0f));
		}
		// The winding must put every normal outward: corners 0, 1, 2 give (2,0,0) x (2,2,0) =
		// (0,0,4), the +z side. The order of the quads also decides which bit each face gets in
		// make_sv.
		box.add_quad(0, 1, 2, 3);
		box.add_quad(7, 6, 5, 4);
		box.add_quad(1, 0, 4, 5);
		box.add_quad(2, 1, 5, 6);
		box.add_quad(3, 2, 6, 7);
		box.add_quad(0, 3, 7, 4);
		box.compute_neighbors();
		box.recompute_planes();
		made = true;
	}
	return box;
}

polyhedron PolyhedronFromBounds(const kaBounds &b) {
	polyhedron p = UnitBox();
	for (int i = 0; i < p.points.len; i++) {
		kaVec4 &v = p.points[i];
		// The signs of the unit corner choose the bounds: (-1, -1, 1) becomes (min x, min y, max
		// z). Corner numbers do not change, so the copied faces and edges stay valid and only the
		// planes need renewing.
		v.Set(b[v.x < 0.0f ? 0 : 1].x, b[v.y < 0.0f ? 0 : 1].y, b[v.z < 0.0f ? 0 : 1].z, 1.0f);
	}
	p.recompute_planes();
	return p;
}

// The points of the box followed by their extrusions away from the light.
static void AppendExtrudedPoints(const polyhedron &box, const kaVec4 &light, polyhedron &out) {
	out.points = box.points;
	for (int i = 0; i < box.points.len; i++) {
		const kaVec4 &v = box.points[i];
		out.points.append(kaVec4(v.x * light.w - light.x * v.w, v.y * light.w - light.y * v.w,
			v.z * light.w - light.z * v.w, 0.0f));
	}
}

// The cache is indexed by the mask of lit faces and keeps vertex numbers, not positions, so every
// oc passed in must share the corner and face numbering of UnitBox. The fixed arrays just suffice:
// three lit faces have six outer edges, giving 9 faces, 15 shared edges and 16 points.
polyhedron make_sv(const polyhedron &oc, kaVec4 light) {
	// the topology of the volume of every set of faces that faces the light
	static polyhedron cache[64];
	int m = 0;
	for (int i = 0; i < oc.faces.len && i < 6; i++) {
		// A positive value puts the light outside that face. With faces 0 and 3 lit, m is 1 + 8 =
		// 9.
		if (oc.faces[i].plane * light > 0.0f) {
			m |= 1 << i;
		}
	}
	polyhedron &topology = cache[m];
	if (topology.edges.len == 0) {
		polyhedron ph;
		AppendExtrudedPoints(oc, light, ph);
		for (int i = 0; i < oc.faces.len && i < 6; i++) {
			if (m & (1 << i)) {
				ph.faces.append(oc.faces[i]);
			}
		}
		if (ph.faces.len == 0) {
			// A light inside the box sees no face. Clipping by this empty volume removes nothing,
			// so the caller then keeps all of the light box's edges.
			return polyhedron();
		}
		// Only the lit faces are present yet, so a -1 neighbour marks an edge between lit and
		// unlit.
		ph.compute_neighbors();
		const int n = oc.points.len;
		// Taken before the loop because add_quad lengthens the list being walked.
		const int kept = ph.faces.len;
		for (int i = 0; i < kept; i++) {
			const polyFace &face = ph.faces[i];
			for (int k = 0; k < face.corners.len; k++) {
				if (face.neighbors[k] != -1) {
					continue;
				}
				const int a = face.corners[k], b = face.corners[(k + 1) % face.corners.len];
				// The edge is reversed to match the winding of its face: with n = 8, edge 0 to 1
				// gives the quad 1, 0, 8, 9. Points from n up are the extrusions.
				ph.add_quad(b, a, a + n, b + n);
			}
		}
		// Run again to link the new quads to the lit faces and to each other. Their edges at
		// infinity have no partner and are not listed.
		ph.compute_neighbors();
		topology.faces = ph.faces;
		topology.edges = ph.edges;
	}
	polyhedron sv;
	sv.faces = topology.faces;
	sv.edges = topology.edges;
	AppendExtrudedPoints(oc, light, sv);
	// The cached faces carry no planes for these points, so they are worked out on every call.
	sv.recompute_planes();
	return sv;
}

int polyhedron_edges(polyhedron &a, MyArray<kaVec4, SEGMENT_POINTS> &e) {
	// Emptied here, so a caller can reuse one list; clip_segments, by contrast, adds to what its
	// output already holds.
	e.len = 0;
	if (a.faces.len && !a.edges.len) {
		a.compute_neighbors();
	}
	for (int i = 0; i < a.edges.len; i++) {
		e.append(a.points[a.edges[i].ends[0]]);
		e.append(a.points[a.edges[i].ends[1]]);
	}
	return a.edges.len;
}

void clip_segments(const polyhedron &ph, MyArray<kaVec4, SEGMENT_POINTS> &is, MyArray<kaVec4, SEGMENT_POINTS> &os) {
	for (int i = 0; i + 1 < is.len; i += 2) {
		kaVec4 a = is[i], b = is[i + 1];
		bool discard = false;
		for (int j = 0; j < ph.faces.len; j++) {
			const kaVec4 &plane = ph.faces[j].plane;
			const float da = plane * a, db = plane * b;
			// Positive is outside. An end exactly on the plane counts as inside, and each plane
			// tests the segment as the earlier ones have shortened it.
			if (da > 0.0f && db > 0.0f) {
				discard = true;
				break;
			}
			if (da > 0.0f) {
				// The weights make the plane's value at the new end zero: da = 1 and db = -3 give
				// (b + 3a) / 4, a quarter of the way from a. As w is blended too, an end at
				// infinity needs no special case.
				a = (b * da - a * db) / (da - db);
			} else if (db > 0.0f) {
				b = (b * da - a * db) / (da - db);
			}
		}
		if (!discard) {
			os.append(a);
			os.append(b);
		}
	}
}

void world_to_hclip(const viewDef_s *viewDef, const kaVec4 &world, kaVec4 &clip) {
	const float *mv = viewDef->worldSpace.modelViewMatrix;
	const float *p = viewDef->projectionMatrix;
	kaVec4 eye;
	for (int i = 0; i < 4; i++) {
		// The matrices are column-major, so component i takes elements i, 4 + i, 8 + i and 12 + i.
		eye[i] = world.x * mv[i] + world.y * mv[4 + i] + world.z * mv[8 + i] + world.w * mv[12 + i];
	}
	for (int i = 0; i < 4; i++) {
		clip[i] = eye.x * p[i] + eye.y * p[4 + i] + eye.z * p[8 + i] + eye.w * p[12 + i];
	}
}

void draw_segments(const viewDef_s *viewDef, const MyArray<kaVec4, SEGMENT_POINTS> &s, kaVec4 color) {
	for (int i = 0; i + 1 < s.len; i += 2) {
		viewDef->renderWorld->DebugLine(color, v4to3(s[i]), v4to3(s[i + 1]), 0, false);
	}
}

void draw_polyhedron(const viewDef_s *viewDef, const polyhedron &p, kaVec4 color) {
	for (int i = 0; i < p.edges.len; i++) {
		viewDef->renderWorld->DebugLine(color, v4to3(p.points[p.edges[i].ends[0]]),
			v4to3(p.points[p.edges[i].ends[1]]), 0, false);
	}
}

// ------------------------------------------------------------ the scissor

// Truncates toward zero; far off-screen values are held inside the
// rectangle's range.
static int16_t ScissorCoordinate(float f) {
	// The clamp comes before the conversions, since a float beyond the integer's range has no
	// defined result.
	return int16_t(int(f < -32000.0f ? -32000.0f : (f > 32000.0f ? 32000.0f : f)));
}

kaScreenRect R_CalcIntersectionScissor(const kaRenderLightLocal *lightDef, const kaRenderEntityLocal *entityDef,
	const viewDef_s *viewDef) {
	const kaScreenRect &lightScissor = lightDef->viewLight->scissorRect;
	if (!lightDef->frustumTris || !viewDef) {
		return lightScissor;
	}
	// The reference bounds are in the entity's space and are moved to the world here; the light's
	// bounds are used as they are.
	kaMat4 omodel = make_kaMat4(entityDef->modelMatrix);
	polyhedron lvol = PolyhedronFromBounds(lightDef->frustumTris->bounds);
	polyhedron ovol = PolyhedronFromBounds(entityDef->referenceBounds);
	ovol.transform(omodel);
	const kaVec3 &origin = lightDef->globalLightOrigin;
	polyhedron sv = make_sv(ovol, kaVec4(origin.x, origin.y, origin.z, 1.0f));

	MyArray<kaVec4, SEGMENT_POINTS> in, out;
	// Each corner of the overlap of two convex bodies lies on an edge of one of them, so both
	// passes are needed. A light box wholly in shadow, for instance, shows up only in the second.
	polyhedron_edges(sv, in);
	clip_segments(lvol, in, out);
	polyhedron_edges(lvol, in);
	clip_segments(sv, in, out);

	kaScreenRect rect = lightScissor;
	if (out.len == 0) {
		// nothing of the shadow is inside the light
		rect.Clear();
		// The depth range is put back so that an empty result still carries the light's.
		rect.zmin = lightScissor.zmin;
		rect.zmax = lightScissor.zmax;
		return rect;
	}
	kaVec3 mins(1e30f, 1e30f, 1e30f), maxs(-1e30f, -1e30f, -1e30f);
	for (int i = 0; i < out.len; i++) {
		kaVec4 clip;
		world_to_hclip(viewDef, out[i], clip);
		// A point level with or behind the eye has no usable projection, so a single one gives up
		// the narrowing and returns the light's whole rectangle.
		if (clip.w <= 0.0f) {
			return lightScissor;
		}
		const kaVec3 ndc = v4to3(clip);
		mins.x = std::min(mins.x, ndc.x);
		mins.y = std::min(mins.y, ndc.y);
		maxs.x = std::max(maxs.x, ndc.x);
		maxs.y = std::max(maxs.y, ndc.y);
	}
	const kaScreenRect &vp = viewDef->viewport;
	// The viewport's ends are inclusive, hence the + 1: 0 to 639 gives hw = 320, and an x of -0.5
	// lands on 160.
	const float hw = float(vp.x2 - vp.x1 + 1) * 0.5f;
	const float hh = float(vp.y2 - vp.y1 + 1) * 0.5f;
	// relative to the viewport, as every scissor of the view is
	rect.x1 = ScissorCoordinate(hw + std::max(mins.x, -1.0f) * hw);
	rect.x2 = ScissorCoordinate(hw + std::min(maxs.x, 1.0f) * hw);
	rect.y1 = ScissorCoordinate(hh + std::max(mins.y, -1.0f) * hh);
	rect.y2 = ScissorCoordinate(hh + std::min(maxs.y, 1.0f) * hh);
	rect.Expand();
	// Done last, so that neither the rounding nor Expand can carry the result past the light's own
	// scissor.
	rect.Intersect(lightScissor);

	// The early returns above skip this drawing.
	if (r_useInteractionScissors.GetInteger() == -2 && viewDef->renderWorld) {
		draw_polyhedron(viewDef, lvol, colorRed);
		draw_polyhedron(viewDef, ovol, colorBlue);
		draw_segments(viewDef, out, colorGreen);
		if (!rect.IsEmpty()) {
			viewDef->renderWorld->DebugScreenRect(colorYellow, rect, viewDef);
		}
	}
	return rect;
}
