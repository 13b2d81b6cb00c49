// The system events of the script language that name what a trace hit on an
// articulated figure: its joint and its body. They are kaThread's, in its
// event table (vesk/script/ThreadEvents.cpp), and here because they need
// the figure classes, which sit above the scripts.
#include "vesk/Game_local.h"
#include "vesk/script/Thread.h"

#include "vesk/af/AFEntity.h"

namespace {

// A trace that hit an active articulated figure through one of its joints
// (clip-model ids below 0 stand for joints) names that joint and the body
// the joint moves with.
kaAFEntity_Base *TracedFigure(const trace_t &trace) {
	if (trace.fraction >= 1.0f || trace.contact.id >= 0) {
		return nullptr;
	}
	const int num = trace.contact.entityNum;
	kaEntity *ent = num >= 0 && num < MAX_GENTITIES ? gameLocal.entities[num] : nullptr;
	if (!ent || !ent->IsType(kaAFEntity_Base::Type)) {
		return nullptr;
	}
	kaAFEntity_Base *figure = static_cast<kaAFEntity_Base *>(ent);
	return figure->IsActiveAF() ? figure : nullptr;
}

}  // namespace

void kaThread::Event_GetTraceJoint() {
	kaAFEntity_Base *figure = TracedFigure(trace);
	ReturnString(figure ? figure->GetAnimator()->GetJointName(jointHandle_t(-1 - trace.contact.id)) : "");
}

void kaThread::Event_GetTraceBody() {
	kaAFEntity_Base *figure = TracedFigure(trace);
	const kaAFBody *body =
		figure ? figure->GetAFPhysics()->GetBody(figure->GetAF().BodyForClipModelId(trace.contact.id)) : nullptr;
	ReturnString(body ? body->GetName().c_str() : "");
}
