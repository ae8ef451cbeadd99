// The output of a run, and names shown on a terminal.
#include "common/output.h"

#include <cstdarg>
#include <cstring>

namespace {

bool terminal_output = false;
std::FILE* out_stream = nullptr; // standard output until set_output
bool discarding = false;

} // namespace

bool output_is_terminal()
{
	return terminal_output;
}

std::FILE* output()
{
	return out_stream ? out_stream : stdout;
}

void set_output(std::FILE* out, bool terminal)
{
	out_stream = out;
	terminal_output = terminal;
}

void discard_output(bool discard)
{
	discarding = discard;
}

// A printf format on purpose: the texts are those of printf formats, and the
// compiler checks each call against its format (the attribute in console.h).
void out_printf(const char* format, ...) // NOLINT(cert-dcl50-cpp)
{
	if (discarding)
		return;
	std::va_list args;
	va_start(args, format);
	std::vfprintf(output(), format, args);
	va_end(args);
}

void out_write(const void* bytes, std::size_t n)
{
	if (discarding)
		return;
	std::fwrite(bytes, 1, n, output());
}

bool output_flushed()
{
	std::FILE* out = output();
	return std::fflush(out) == 0 && !std::ferror(out);
}

void copy_shown_name(char* dst, const char* src, std::size_t n, bool terminal)
{
	if (!terminal) {
		std::memcpy(dst, src, n);
		return;
	}
	for (std::size_t i = 0; i < n; i++) {
		const unsigned char c = static_cast<unsigned char>(src[i]);
		dst[i] = (c < 0x20 || c == 0x7F) ? '?' : src[i];
	}
}

