// GLSL dialect rewriting, line by line: directives are dropped or replaced,
// and the keys of a replacement table are swapped wherever they stand as a
// whole identifier.
#include "renderer/gl/glsl_translate.h"

#include <cstdlib>
#include <cstring>

namespace {

// A malloc'd text that doubles as it grows; after a failed allocation it is
// empty and every append is ignored.
struct TextOut {
	char *data = nullptr;
	size_t len = 0;
	size_t cap = 0;
	bool failed = false;

	explicit TextOut(size_t initial) {
		cap = initial < 16 ? 16 : initial;
		data = static_cast<char *>(malloc(cap));
		failed = data == nullptr;
		if (data) {
			data[0] = '\0';
		}
	}
	void Append(const char *text, size_t n) {
		if (failed) {
			return;
		}
		if (len + n + 1 > cap) {
			size_t grown = cap;
			while (len + n + 1 > grown) {
				grown *= 2;
			}
			char *moved = static_cast<char *>(realloc(data, grown));
			if (!moved) {
				free(data);
				data = nullptr;
				failed = true;
				return;
			}
			data = moved;
			cap = grown;
		}
		memcpy(data + len, text, n);
		len += n;
		data[len] = '\0';
	}
	void Append(const char *text) { Append(text, strlen(text)); }
	// The text, owned by the caller from now on; null after a failure.
	char *Take() {
		char *out = failed ? nullptr : data;
		data = nullptr;
		return out;
	}
	~TextOut() { free(data); }
};

struct Replacement {
	const char *key;
	const char *value;
	bool eatBlank;  // also removes one space or tab after the key
};

const Replacement precisionRemovals[] = {
	{ "lowp", "", true },
	{ "mediump", "", true },
	{ "highp", "", true },
	{ nullptr, nullptr, false },
};
const Replacement vertexTo330[] = {
	{ "attribute", "in", false },
	{ "varying", "out", false },
	{ "texture2DProj", "textureProj", false },
	{ "texture2D", "texture", false },
	{ "textureCube", "texture", false },
	{ nullptr, nullptr, false },
};
const Replacement fragmentTo330[] = {
	{ "varying", "in", false },
	{ "gl_FragColor", "tavro_FragColor", false },
	{ "texture2DProj", "textureProj", false },
	{ "texture2D", "texture", false },
	{ "textureCube", "texture", false },
	{ nullptr, nullptr, false },
};

bool IsIdentChar(char c) {
	return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_';
}

bool IsBlank(char c) {
	return c == ' ' || c == '\t';
}

// The line from its start to its end, the newline not included.
struct Line {
	const char *start;
	size_t length;
	bool hasNewline;
};

// The line at text (which is not at the end of its string).
Line LineAt(const char *text) {
	const char *end = strchr(text, '\n');
	if (!end) {
		return Line{ text, strlen(text), false };
	}
	return Line{ text, size_t(end - text), true };
}

// Whether the line, its leading blanks skipped, begins with the prefix.
bool LineBegins(const Line &line, const char *prefix) {
	size_t i = 0;
	while (i < line.length && IsBlank(line.start[i])) {
		i++;
	}
	const size_t n = strlen(prefix);
	return line.length - i >= n && memcmp(line.start + i, prefix, n) == 0;
}

// The key of the table that stands as a whole identifier at line[i], if any.
const Replacement *KeyAt(const Line &line, size_t i, const Replacement *table) {
	if (i > 0 && IsIdentChar(line.start[i - 1])) {
		return nullptr;
	}
	for (const Replacement *r = table; r && r->key; r++) {
		const size_t n = strlen(r->key);
		if (line.length - i >= n && memcmp(line.start + i, r->key, n) == 0 &&
			(i + n == line.length || !IsIdentChar(line.start[i + n]))) {
			return r;
		}
	}
	return nullptr;
}

void AppendReplaced(TextOut &out, const Line &line, const Replacement *table) {
	size_t i = 0;
	while (i < line.length) {
		const Replacement *r = KeyAt(line, i, table);
		if (!r) {
			out.Append(line.start + i, 1);
			i++;
			continue;
		}
		out.Append(r->value);
		i += strlen(r->key);
		if (r->eatBlank && i < line.length && IsBlank(line.start[i])) {
			i++;
		}
	}
	if (line.hasNewline) {
		out.Append("\n", 1);
	}
}

bool HasVersionLine(const char *text) {
	while (*text) {
		const Line line = LineAt(text);
		if (LineBegins(line, "#version")) {
			return true;
		}
		text = line.start + line.length + (line.hasNewline ? 1 : 0);
	}
	return false;
}

}  // namespace

char *glsl_translate(const char *source, bool isFragment, int target) {
	if (!source || target < GLSL_TARGET_COPY || target > GLSL_TARGET_330) {
		return nullptr;
	}
	while (*source == '\n' || *source == '\r') {
		source++;
	}
	const size_t length = strlen(source);
	if (target == GLSL_TARGET_COPY) {
		char *copy = static_cast<char *>(malloc(2 * length + 2));
		if (copy) {
			memcpy(copy, source, length + 1);
		}
		return copy;
	}
	const bool es300 = strstr(source, "#version 300 es") != nullptr;
	if (target == GLSL_TARGET_120 && es300) {
		return nullptr;
	}
	const Replacement *table = nullptr;
	if (target == GLSL_TARGET_120) {
		table = precisionRemovals;
	} else if (!es300) {
		table = isFragment ? fragmentTo330 : vertexTo330;
	}
	TextOut header(64);
	header.Append(target == GLSL_TARGET_120 ? "#version 120\n" : "#version 330 core\n");
	if (isFragment && table == fragmentTo330) {
		header.Append("out vec4 tavro_FragColor;\n");
	}
	if (header.failed) {
		return nullptr;
	}

	TextOut out(2 * length + 2);
	bool headerWritten = false;
	if (!HasVersionLine(source)) {
		out.Append(header.data, header.len);
		headerWritten = true;
	}
	for (const char *text = source; *text;) {
		const Line line = LineAt(text);
		text = line.start + line.length + (line.hasNewline ? 1 : 0);
		if (LineBegins(line, "#version")) {
			if (!headerWritten) {
				out.Append(header.data, header.len);
				headerWritten = true;
			}
			continue;
		}
		if (LineBegins(line, "#extension GL_OES_standard_derivatives") ||
			(target == GLSL_TARGET_120 && LineBegins(line, "precision "))) {
			continue;
		}
		AppendReplaced(out, line, table);
	}
	return out.Take();
}

namespace {

// Whether the line declares the name: a "uniform " line in which the name
// stands after a space and before a space, ';' or '['.
bool DeclaresName(const Line &line, const char *name) {
	const size_t n = strlen(name);
	if (n == 0) {
		return false;
	}
	for (size_t i = 1; i + n <= line.length; i++) {
		if (line.start[i - 1] != ' ' || memcmp(line.start + i, name, n) != 0) {
			continue;
		}
		const char after = i + n < line.length ? line.start[i + n] : '\0';
		if (after == ' ' || after == ';' || after == '[') {
			return true;
		}
	}
	return false;
}

bool MovesToBlock(const Line &line, const char *const *names, int count) {
	if (!LineBegins(line, "uniform ")) {
		return false;
	}
	for (int k = 0; k < count; k++) {
		if (names[k] && DeclaresName(line, names[k])) {
			return true;
		}
	}
	return false;
}

}  // namespace

char *glsl_uniforms_to_block(const char *source, const char *blockName, const char *const *names, int count) {
	if (!source) {
		return nullptr;
	}
	if (!names) {
		count = 0;
	}
	const size_t length = strlen(source);
	TextOut before(length + 1);  // the lines up to the first moved one
	TextOut block(64);           // the moved lines, indented
	TextOut after(length + 1);   // the lines after the first moved one
	bool moved = false;
	for (const char *text = source; *text;) {
		const Line line = LineAt(text);
		text = line.start + line.length + (line.hasNewline ? 1 : 0);
		if (count > 0 && MovesToBlock(line, names, count)) {
			size_t lead = 0;
			while (lead < line.length && IsBlank(line.start[lead])) {
				lead++;
			}
			block.Append("  ", 2);
			block.Append(line.start + lead, line.length - lead);
			block.Append("\n", 1);
			moved = true;
			continue;
		}
		TextOut &out = moved ? after : before;
		out.Append(line.start, line.length + (line.hasNewline ? 1 : 0));
	}
	if (!moved) {
		return before.Take();
	}
	TextOut out(before.len + block.len + after.len + 64);
	if (before.failed || block.failed || after.failed) {
		return nullptr;
	}
	out.Append(before.data, before.len);
	out.Append("layout(std140) uniform ");
	out.Append(blockName ? blockName : "");
	out.Append("\n{\n");
	out.Append(block.data, block.len);
	out.Append("};\n");
	out.Append(after.data, after.len);
	return out.Take();
}
