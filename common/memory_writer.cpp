// The writer over memory, for the tests, the fuzz targets and the page; the
// programs never link it.
#include "common/writer.h"

void memory_writer::put(const void* bytes, std::size_t n)
{
	text.append(static_cast<const char*>(bytes), n);
}

void memory_writer::put_formatted(const char* format, std::va_list args)
{
	std::va_list again;
	va_copy(again, args);
	char line[256];
	const int n = std::vsnprintf(line, sizeof line, format, args);
	if (n > 0 && static_cast<std::size_t>(n) < sizeof line) {
		text.append(line, static_cast<std::size_t>(n));
	} else if (n > 0) {
		const std::size_t at = text.size();
		text.resize(at + static_cast<std::size_t>(n) + 1);
		std::vsnprintf(text.data() + at, static_cast<std::size_t>(n) + 1, format, again);
		text.pop_back(); // vsnprintf's terminating zero
	}
	va_end(again);
}
