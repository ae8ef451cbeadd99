// The writer over memory, for the tests, the fuzz targets and the page; the
// programs never link it.
#include "common/writer.h"

void memory_writer::put(const void* bytes, std::size_t n)
{
	text.append(static_cast<const char*>(bytes), n);
}
