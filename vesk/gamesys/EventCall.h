// How a handler is called with an event's argument words. Each entry of an
// event table gets a caller made for its handler's own parameter list, so a
// dispatch is one look-up and one call and float parameters arrive as floats
// on every calling convention. A parameter is an int (or bool or enum), a
// float, a pointer or a reference; the caller turns word i into parameter i.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>
#include <utility>

class kaClass;

// Calls the object's handler with the words of the event's arguments.
typedef void (*eventCallback_t)(kaClass *object, const intptr_t *args);

template <class P, class = void>
struct kaEventWord;

template <>
struct kaEventWord<float> {
	static float Get(intptr_t word) {
		const uint32_t bits = uint32_t(word);
		float value;
		memcpy(&value, &bits, sizeof(value));
		return value;
	}
};

template <class P>
struct kaEventWord<P, std::enable_if_t<std::is_integral<P>::value || std::is_enum<P>::value>> {
	static P Get(intptr_t word) { return P(int32_t(word)); }
};

template <class P>
struct kaEventWord<P, std::enable_if_t<std::is_pointer<P>::value>> {
	static P Get(intptr_t word) { return reinterpret_cast<P>(word); }
};

template <class P>
struct kaEventWord<P, std::enable_if_t<std::is_reference<P>::value>> {
	static P Get(intptr_t word) { return *reinterpret_cast<std::remove_reference_t<P> *>(word); }
};

// The signature index a parameter list calls for: (1 << (n + 8)) | bit i
// for each float parameter i.
template <class... A>
constexpr unsigned int kaEventSignature() {
	const bool isFloat[] = {std::is_same<std::decay_t<A>, float>::value..., false};
	unsigned int mask = 0;
	for (unsigned int i = 0; i < sizeof...(A); i++) {
		if (isFloat[i]) {
			mask |= 1u << i;
		}
	}
	return mask | (1u << (sizeof...(A) + 8));
}

template <auto F, class = decltype(F)>
struct kaEventCaller;

template <auto F, class C, class... A>
struct kaEventCaller<F, void (C::*)(A...)> {
	static_assert(sizeof...(A) <= 8, "an event handler takes at most 8 arguments");
	static constexpr unsigned int signature = kaEventSignature<A...>();

	static void Call(kaClass *object, const intptr_t *args) {
		Invoke(static_cast<C *>(object), args, std::index_sequence_for<A...>{});
	}

private:
	template <size_t... I>
	static void Invoke(C *object, const intptr_t *args, std::index_sequence<I...>) {
		(void)args;
		(object->*F)(kaEventWord<A>::Get(args[I])...);
	}
};

template <auto F, class C, class... A>
struct kaEventCaller<F, void (C::*)(A...) const> {
	static_assert(sizeof...(A) <= 8, "an event handler takes at most 8 arguments");
	static constexpr unsigned int signature = kaEventSignature<A...>();

	static void Call(kaClass *object, const intptr_t *args) {
		Invoke(static_cast<const C *>(object), args, std::index_sequence_for<A...>{});
	}

private:
	template <size_t... I>
	static void Invoke(const C *object, const intptr_t *args, std::index_sequence<I...>) {
		(void)args;
		(object->*F)(kaEventWord<A>::Get(args[I])...);
	}
};
