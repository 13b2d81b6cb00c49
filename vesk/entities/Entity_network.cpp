// The entity's network state: the bind, colour and GUI fields subclasses put
// into snapshots, the entity events between server and clients, the message
// that deletes an entity on the clients, and the client's prediction think.
#include "framework/decl/DeclManager.h"
#include "framework/services/UserInterface.h"
#include "kalib/BitMsg.h"
#include "kalib/Color.h"
#include "vesk/Game_local.h"
#include "vesk/net/EventQueue.h"
#include "vesk/net/GameNetwork.h"
#include "vesk/anim/Anim_Blend.h"
#include "vesk/entities/Entity.h"

namespace {

// Bits of an entity's bind in a snapshot.
const int BIND_KIND_SHIFT = GENTITYNUM_BITS + 1;
const int BIND_VALUE_SHIFT = GENTITYNUM_BITS + 3;
const int BIND_VALUE_BITS = 9;
const int BIND_SNAPSHOT_BITS = GENTITYNUM_BITS + 3 + BIND_VALUE_BITS;
// A start-sound event older than this (ms) is not played.
const int MAX_SOUND_EVENT_AGE = 1000;

}  // namespace

void kaEntity::ClientPredictionThink() {
	RunPhysics();
	Present();
}

// ---------------------------------------------------------------- snapshot fields

void kaEntity::WriteBindToSnapshot(kaBitMsgDelta &msg) const {
	int bindInfo = ENTITYNUM_NONE;
	if (bindMaster) {
		bindInfo = bindMaster->entityNumber;
		bindInfo |= (fl.bindOrientated ? 1 : 0) << GENTITYNUM_BITS;
		if (bindJoint != -1) {
			bindInfo |= 1 << BIND_KIND_SHIFT;
			bindInfo |= (bindJoint & ((1 << BIND_VALUE_BITS) - 1)) << BIND_VALUE_SHIFT;
		} else if (bindBody != -1) {
			bindInfo |= 2 << BIND_KIND_SHIFT;
			bindInfo |= (bindBody & ((1 << BIND_VALUE_BITS) - 1)) << BIND_VALUE_SHIFT;
		}
	}
	msg.WriteBits(bindInfo, BIND_SNAPSHOT_BITS);
}

void kaEntity::ReadBindFromSnapshot(const kaBitMsgDelta &msg) {
	const int bindInfo = msg.ReadBits(BIND_SNAPSHOT_BITS);
	const int bindEntityNum = bindInfo & (MAX_GENTITIES - 1);
	if (bindEntityNum == ENTITYNUM_NONE) {
		if (bindMaster) {
			Unbind();
		}
		return;
	}
	kaEntity *master = gameLocal.entities[bindEntityNum];
	if (!master) {
		// the server's master is not on this client (yet)
		return;
	}
	const bool bindOrientated = (bindInfo >> GENTITYNUM_BITS & 1) != 0;
	const int bindPos = bindInfo >> BIND_VALUE_SHIFT;
	// a snapshot that would bind the entity to itself, close a bind loop or
	// name a joint the master has not is not applied
	if (BindChainReaches(master)) {
		gameLocal.DPrintf("entity '%s': snapshot bind to '%s' refused\n", name.c_str(), master->GetName());
		return;
	}
	if ((bindInfo >> BIND_KIND_SHIFT & 3) == 1) {
		const kaAnimator *animator = master->GetAnimator();
		if (!animator || bindPos >= animator->NumJoints()) {
			gameLocal.DPrintf("entity '%s': snapshot bind to joint %d of '%s' refused\n", name.c_str(), bindPos,
				master->GetName());
			return;
		}
	}
	switch (bindInfo >> BIND_KIND_SHIFT & 3) {
	case 1:
		BindToJoint(master, jointHandle_t(bindPos), bindOrientated);
		break;
	case 2:
		BindToBody(master, bindPos, bindOrientated);
		break;
	default:
		Bind(master, bindOrientated);
		break;
	}
}

void kaEntity::WriteColorToSnapshot(kaBitMsgDelta &msg) const {
	const kaVec4 color(renderEntity.shaderParms[0], renderEntity.shaderParms[1], renderEntity.shaderParms[2],
		renderEntity.shaderParms[3]);
	msg.WriteInt(int(PackColor(color)));
}

void kaEntity::ReadColorFromSnapshot(const kaBitMsgDelta &msg) {
	kaVec4 color;
	UnpackColor(uint32_t(msg.ReadInt()), color);
	for (int i = 0; i < 4; i++) {
		renderEntity.shaderParms[i] = color[i];
	}
}

void kaEntity::WriteGUIToSnapshot(kaBitMsgDelta &msg) const {
	msg.WriteByte(renderEntity.guis[0] ? renderEntity.guis[0]->GetStateInt("networkState") : 0);
}

void kaEntity::ReadGUIFromSnapshot(const kaBitMsgDelta &msg) {
	const int state = msg.ReadByte();
	kaUserInterface *gui = renderEntity.guis[0];
	if (gui && state != mpGUIState) {
		mpGUIState = state;
		gui->SetStateInt("networkState", state);
		gui->HandleNamedEvent("networkState");
	}
}

// ---------------------------------------------------------------- entity events

namespace {

// The entity event message: id, spawn id, event, time, then the parameters.
void BuildEventMessage(kaBitMsg &outMsg, int spawnId, int eventId, const kaBitMsg *msg) {
	outMsg.WriteByte(GAME_RELIABLE_MESSAGE_EVENT);
	outMsg.WriteInt(spawnId);
	outMsg.WriteByte(eventId);
	outMsg.WriteInt(gameLocal.time);
	if (msg) {
		outMsg.WriteByte(msg->GetSize());
		outMsg.WriteData(msg->GetData(), msg->GetSize());
	} else {
		outMsg.WriteByte(0);
	}
}

}  // namespace

void kaEntity::ServerSendEvent(int eventId, const kaBitMsg *msg, bool saveEvent, int excludeClient) const {
	if (!gameLocal.isServer || !gameLocal.isNewFrame) {
		return;
	}
	if (msg && msg->GetSize() > MAX_EVENT_PARAM_SIZE) {
		gameLocal.Error("kaEntity::ServerSendEvent: event %d of '%s' has %d bytes of parameters (at most %d)",
			eventId, name.c_str(), msg->GetSize(), MAX_EVENT_PARAM_SIZE);
	}
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	outMsg.Init(msgBuf, sizeof(msgBuf));
	BuildEventMessage(outMsg, gameLocal.GetSpawnId(this), eventId, msg);
	if (excludeClient != -1) {
		gameNetwork->ServerSendReliableMessageExcluding(excludeClient, outMsg);
	} else {
		gameNetwork->ServerSendReliableMessage(-1, outMsg);
	}
	if (saveEvent) {
		gameLocal.SaveEntityNetworkEvent(this, eventId, msg);
	}
}

void kaEntity::ClientSendEvent(int eventId, const kaBitMsg *msg) const {
	if (!gameLocal.isClient || !gameLocal.isNewFrame) {
		return;
	}
	if (msg && msg->GetSize() > MAX_EVENT_PARAM_SIZE) {
		gameLocal.Error("kaEntity::ClientSendEvent: event %d of '%s' has %d bytes of parameters (at most %d)",
			eventId, name.c_str(), msg->GetSize(), MAX_EVENT_PARAM_SIZE);
	}
	kaBitMsg outMsg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	outMsg.Init(msgBuf, sizeof(msgBuf));
	BuildEventMessage(outMsg, gameLocal.GetSpawnId(this), eventId, msg);
	gameNetwork->ClientSendReliableMessage(outMsg);
}

void kaEntity::SendDeleteMessage() const {
	kaBitMsg msg;
	byte msgBuf[MAX_GAME_MESSAGE_SIZE];
	msg.Init(msgBuf, sizeof(msgBuf));
	msg.WriteByte(GAME_RELIABLE_MESSAGE_DELETE_ENT);
	msg.WriteInt(gameLocal.GetSpawnId(this));
	gameNetwork->ServerSendReliableMessage(-1, msg);
}

bool kaEntity::ServerReceiveEvent(int, int, const kaBitMsg &) {
	return false;
}

bool kaEntity::ClientReceiveEvent(int event, int time, const kaBitMsg &msg) {
	switch (event) {
	case EVENT_STARTSOUNDSHADER: {
		// a re-run tic never receives events; a late one is simply not played
		if (!gameLocal.isNewFrame) {
			return true;
		}
		if (time < gameLocal.realClientTime - MAX_SOUND_EVENT_AGE) {
			// the time is the peer's: its age may not fit an int
			gameLocal.DPrintf("ent 0x%x: start sound shader too old (%lld ms)\n", entityNumber,
				static_cast<long long>(gameLocal.realClientTime) - time);
			return true;
		}
		const int index = gameLocal.ClientRemapDecl(DECL_SOUND, msg.ReadInt());
		if (index >= 0 && index < declManager->GetNumDecls(DECL_SOUND)) {
			const kaSoundShader *shader = declManager->SoundByIndex(index, false);
			const int channel = msg.ReadByte();
			StartSoundShader(shader, channel, 0, false, nullptr);
		}
		return true;
	}
	case EVENT_STOPSOUNDSHADER: {
		if (!gameLocal.isNewFrame) {
			return true;
		}
		const int channel = msg.ReadByte();
		StopSound(channel, false);
		return true;
	}
	default:
		return false;
	}
}
