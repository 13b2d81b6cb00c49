#include "kalib/Token.h"

#include <cassert>
#include <cstring>
#include <limits>

namespace {

// A character's digit value; the byte is taken unsigned so that odd texts
// give the same value on every target.
inline int Digit(const char *p) {
	return int((unsigned char)*p) - '0';
}

// An exponent beyond this gives the same power as the unbounded product (it is
// infinite in double precision long before), so the loop stops here.
const int MAX_EXPONENT_DIGITS_VALUE = 1000;

double FloatTextValue(const char *p) {
	double v = 0;
	while (*p && *p != '.' && *p != 'e') {
		v = v * 10.0 + double(Digit(p));
		p++;
	}
	if (*p == '.') {
		p++;
		double scale = 0.1;
		while (*p && *p != 'e') {
			v += double(Digit(p)) * scale;
			scale *= 0.1;
			p++;
		}
	}
	if (*p == 'e') {
		p++;
		bool divide = false;
		if (*p == '-') {
			divide = true;
			p++;
		} else if (*p == '+') {
			p++;
		}
		long long n = 0;
		for (; *p; p++) {
			n = n * 10 + Digit(p);
			if (n > MAX_EXPONENT_DIGITS_VALUE) {
				n = MAX_EXPONENT_DIGITS_VALUE;
			} else if (n < -MAX_EXPONENT_DIGITS_VALUE) {
				n = -MAX_EXPONENT_DIGITS_VALUE;
			}
		}
		double power = 1.0;
		for (long long i = 0; i < n; i++) {
			power *= 10.0;
		}
		v = divide ? v / power : v * power;
	}
	return v;
}

// Each octet counts as three decimal digits, padded on the right; longer
// octets are taken as they stand, in the same wrapping arithmetic.
unsigned int AddressValue(const char *p) {
	unsigned int v = 0;
	int digits = 0;
	for (;; p++) {
		if (*p == '.' || *p == ':' || *p == '\0') {
			for (; digits < 3; digits++) {
				v *= 10;
			}
			digits = 0;
			if (*p != '.') {
				break;
			}
			continue;
		}
		v = v * 10 + unsigned(Digit(p));
		digits++;
	}
	return v;
}

}  // namespace

unsigned int kaToken::FloatToUnsigned(double f) {
	if (!(f > 0.0)) {
		return 0;  // negative, zero and NaN
	}
	if (f >= 4294967296.0) {
		return std::numeric_limits<unsigned int>::max();
	}
	return static_cast<unsigned int>(f);
}

void kaToken::NumberValue() {
	assert(type == TT_NUMBER);
	const char *p = c_str();
	floatvalue = 0;
	intvalue = 0;
	if (subtype & TT_FLOAT) {
		if (subtype & TT_FLOAT_INFINITE) {
			floatvalue = std::numeric_limits<double>::infinity();
		} else if (subtype & (TT_FLOAT_INDEFINITE | TT_FLOAT_NAN)) {
			const uint64_t bits = (subtype & TT_FLOAT_INDEFINITE) ? 0xFFF8000000000000ull : 0x7FF8000000000000ull;
			memcpy(&floatvalue, &bits, sizeof(floatvalue));
		} else {
			floatvalue = FloatTextValue(p);
		}
		intvalue = FloatToUnsigned(float(floatvalue));
	} else if (subtype & TT_DECIMAL) {
		for (; *p; p++) {
			intvalue = intvalue * 10 + unsigned(Digit(p));
		}
		floatvalue = intvalue;
	} else if (subtype & TT_IP_ADDRESS) {
		intvalue = AddressValue(p);
		floatvalue = intvalue;
	} else if (subtype & TT_OCTAL) {
		for (p += (*p ? 1 : 0); *p; p++) {
			intvalue = intvalue * 8 + unsigned(Digit(p));
		}
		floatvalue = intvalue;
	} else if (subtype & TT_HEX) {
		for (p += (len >= 2 ? 2 : len); *p; p++) {
			unsigned int digit;
			if (*p >= 'a' && *p <= 'f') {
				digit = unsigned(*p - 'a' + 10);
			} else if (*p >= 'A' && *p <= 'F') {
				digit = unsigned(*p - 'A' + 10);
			} else {
				digit = unsigned(Digit(p));
			}
			intvalue = intvalue * 16 + digit;
		}
		floatvalue = intvalue;
	} else if (subtype & TT_BINARY) {
		for (p += (len >= 2 ? 2 : len); *p; p++) {
			intvalue = intvalue * 2 + unsigned(Digit(p));
		}
		floatvalue = intvalue;
	}
	subtype |= TT_VALUES_COMPUTED;
}

double kaToken::GetDoubleValue() {
	if (type != TT_NUMBER) {
		return 0.0;
	}
	if (!(subtype & TT_VALUES_COMPUTED)) {
		NumberValue();
	}
	return floatvalue;
}

unsigned int kaToken::GetUnsignedIntValue() {
	if (type != TT_NUMBER) {
		return 0;
	}
	if (!(subtype & TT_VALUES_COMPUTED)) {
		NumberValue();
	}
	return intvalue;
}
