// The writer over a stdio stream.
#include "common/writer.h"

void writer::format(const char* format, ...) // NOLINT(cert-dcl50-cpp)
{
	std::va_list args;
	va_start(args, format);
	put_formatted(format, args);
	va_end(args);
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
