// Checks a text against a fixed-width shape, for outputs such as dated names and
// build stamps whose digits vary from run to run.
#pragma once

namespace textShape {

// Whether s has the shape character for character: '#' is a decimal digit, '_' a
// digit or a space, '^' an upper-case and '~' a lower-case ASCII letter, any other
// character itself.
inline bool Matches(const char *s, const char *shape) {
	for (; *shape; s++, shape++) {
		const char c = *s;
		bool ok;
		switch (*shape) {
		case '#': ok = c >= '0' && c <= '9'; break;
		case '_': ok = c == ' ' || (c >= '0' && c <= '9'); break;
		case '^': ok = c >= 'A' && c <= 'Z'; break;
		case '~': ok = c >= 'a' && c <= 'z'; break;
		default: ok = c == *shape; break;
		}
		if (!ok) {
			return false;
		}
	}
	return *s == '\0';
}

}  // namespace textShape
