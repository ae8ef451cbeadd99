// The writer over a stdio stream, and the formatting of the others.
#include "common/writer.h"

#include <cstdlib>

void writer::format(const char* format, ...) // NOLINT(cert-dcl50-cpp)
{
	std::va_list args;
	va_start(args, format);
	put_formatted(format, args);
	va_end(args);
}

void writer::put_formatted(const char* format, std::va_list args)
{
	std::va_list again;
	va_copy(again, args);
	char line[256];
	const int n = std::vsnprintf(line, sizeof line, format, args);
	if (n > 0 && static_cast<std::size_t>(n) < sizeof line) {
		put(line, static_cast<std::size_t>(n));
	} else if (n > 0) {
		// A long path: from malloc, so that the programs need no C++ runtime
		// for it; the request is far below any that a heap refuses.
		const std::size_t size = static_cast<std::size_t>(n) + 1;
		if (char* longer = static_cast<char*>(std::malloc(size))) {
			std::vsnprintf(longer, size, format, again);
			put(longer, size - 1);
			std::free(longer);
		}
	}
	va_end(again);
}

bool file_writer::flush()
{
	return std::fflush(file_) == 0 && !std::ferror(file_);
}

void file_writer::put(const void* bytes, std::size_t n)
{
	std::fwrite(bytes, 1, n, file_);
}

void file_writer::put_formatted(const char* format, std::va_list args)
{
	std::vfprintf(file_, format, args);
}
