// Files longer than the bytes they hold, for the tables that need a record of
// hundreds of megabytes: the stored head, then zero bytes up to the file's
// length, as a sparse file on disk reads. The test holds only the head.
#ifndef MIPTOOLS_TESTS_SPARSE_FILES_H
#define MIPTOOLS_TESTS_SPARSE_FILES_H

#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "common/stream.h"

struct sparse_file {
	std::vector<unsigned char> head;
	std::int64_t length = 0; // at least head.size()
};

// A set of sparse files for a run of a tool. They can be read only: a write
// fails, as no row that uses them gets as far as writing.
class sparse_files : public file_opener {
public:
	void add(const std::string& name, std::vector<unsigned char> head, std::int64_t length);
	open_result open(stream& s, const char* path, open_mode mode) const override;

private:
	std::map<std::string, sparse_file> files_;
};

#endif
