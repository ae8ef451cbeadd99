// The memory back end of the positioned stream: a file's bytes held in a
// vector, moved through the same whole-record loop as the descriptor back
// end, with chosen positioned calls made to fail, to move fewer bytes than
// asked, or to be interrupted. The tests and the fuzz targets run the tools
// over it in-process; the programs never link it.
#ifndef MIPTOOLS_COMMON_STREAM_MEMORY_H
#define MIPTOOLS_COMMON_STREAM_MEMORY_H

#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "common/dispatch.h"
#include "common/stream.h"

enum class fault_kind {
	fail,      // the call moves nothing and reports a failure
	cut_short, // the call moves `moved` bytes and returns their count
	interrupt, // the call is interrupted before it moves anything
};

// A fault of the positioned calls in one direction whose bytes include the
// position `at`. It applies to the first `times` such calls (every one when
// times is 0); faults are looked at in order and the first that applies wins.
struct transfer_fault {
	bool write = false;
	std::int64_t at = 0;
	fault_kind kind = fault_kind::fail;
	std::size_t moved = 0;
	int times = 1;
};

// One file: its bytes, and how it misbehaves.
struct memory_file {
	std::vector<unsigned char> bytes;
	std::vector<transfer_fault> faults;
	bool close_fails = false;   // the close reports a failure (as a full disk can)
	bool size_unknown = false;  // the back end cannot tell its length (a special file)
	bool opened_for_write = false; // set by the open: the stream was opened read-write

	memory_file() = default;
	explicit memory_file(std::vector<unsigned char> b) : bytes(std::move(b)) {}

	// Opens the file as a stream. A stream opened read-only refuses writes.
	void open(stream& s, open_mode mode);
};

// A set of named files for a run of a tool, in place of the file system.
// A name that is not there is not found; a name marked denied is refused.
class memory_files : public file_opener {
public:
	memory_file& add(const std::string& name, std::vector<unsigned char> bytes);
	void deny(const std::string& name);
	memory_file& at(const std::string& name);
	open_result open(stream& s, const char* path, open_mode mode) const override;

private:
	// Mutable: opening a file is what a run does to it, not to the set.
	mutable std::map<std::string, memory_file> files_;
	std::map<std::string, bool> denied_;
};

#endif
