// Contacts: the places where a trace model touches a model when moved a short
// way. The translation collects every contact along the movement into the
// caller's array instead of stopping at the first.
#include <cstring>

#include "cm/CollisionModel_local.h"

int kaCollisionModelManagerLocal::Contacts(contactInfo_t *contactsOut, const int maxContactsIn, const kaVec3 &start,
	const kaVec6 &dir, const float depth, const kaTraceModel *trm, const kaMat3 &trmAxis, int contentMask,
	cmHandle_t model, const kaVec3 &modelOrigin, const kaMat3 &modelAxis) {
	contacts = contactsOut;
	maxContacts = maxContactsIn > 0 && contactsOut ? maxContactsIn : 0;
	numContacts = 0;
	getContacts = true;

	trace_t results;
	memset(&results, 0, sizeof(results));
	const kaVec3 end = start + kaVec3(dir[0], dir[1], dir[2]) * depth;
	Translation(&results, start, end, trm, trmAxis, contentMask, model, modelOrigin, modelAxis);

	getContacts = false;
	maxContacts = 0;
	return numContacts;
}
