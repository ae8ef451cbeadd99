// Shared by the fuzz targets: an input becomes one file held in memory, with
// the misbehaviour that it asks for, which a whole run of a tool processes in
// this process.
//
// The input's first byte chooses the file's name by its value modulo 3 (0: a
// map, "input.bsp"; 1: a package, "input.pak"; 2: neither, "input.dat"); the
// rest of its value (the byte divided by 3) chooses how the run misbehaves:
//   bit 0     the output counts as a terminal
//   bit 1     closing the file fails
//   bits 2-3  how many faults follow (0 to 3), 4 bytes each:
//             byte 0  bit 0 a write (else a read), bits 1-2 the kind (fail,
//                     cut short, interrupted; 3 is cut short), bits 3-4 how
//                     many calls it hits, less one
//             bytes 1-2  the position, little-endian, modulo the file's length
//             byte 3  the bytes that a cut-short call moves
//   bits 4-6  not looked at
// The bytes after those are the file's content; a first byte below 3 asks
// for nothing. The tools' text goes to a writer into memory, one kept for
// every input so that its buffer is not grown afresh each time.
#ifndef MIPTOOLS_FUZZ_INPUT_H
#define MIPTOOLS_FUZZ_INPUT_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/stream_memory.h"
#include "common/writer.h"

// For a target's own checks of a run: their comparisons give the fuzzer no
// feedback, and tracing them byte by byte would cost more than the run.
#if defined(__clang__)
#define FUZZ_CHECK __attribute__((no_sanitize("coverage")))
#else
#define FUZZ_CHECK
#endif

// For the text writer's own work, which the tools' runs share: nor are the
// dynamic type checks of its members of any use, as only a text_writer
// reaches them.
#if defined(__clang__)
#define FUZZ_WRITER __attribute__((no_sanitize("coverage", "vptr")))
#else
#define FUZZ_WRITER
#endif

namespace fuzz_input {

// Whether two contents are equal, for a target's checks.
FUZZ_CHECK inline bool same(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b)
{
	return a == b;
}

struct input {
	const char* name = nullptr; // null for an input too short to hold its request
	std::vector<unsigned char> content;
	std::vector<transfer_fault> faults;
	bool terminal = false;
	bool close_fails = false;

	// True when a run over files (made by files()) met any of the faults,
	// which are used up as they hit.
	bool fault_hit(memory_files& files) const
	{
		const std::vector<transfer_fault>& left = files.at(name).faults;
		for (std::size_t i = 0; i < faults.size(); i++)
			if (left[i].times != faults[i].times)
				return true;
		return false;
	}

	// The file alone, as a set for a run; with or without what it asks for.
	memory_files files(bool misbehaving = true) const
	{
		memory_files set;
		memory_file& f = set.add(name, content);
		if (misbehaving) {
			f.faults = faults;
			f.close_fails = close_fails;
		}
		return set;
	}
};

inline input read(const std::uint8_t* data, std::size_t size)
{
	static const char* const names[] = {"input.bsp", "input.pak", "input.dat"};
	input in;
	if (size == 0)
		return in;
	const unsigned options = data[0] / 3u;
	const std::size_t count = (options >> 2) & 3u;
	const std::size_t head = 1 + 4 * count;
	if (size < head)
		return in;
	in.name = names[data[0] % 3];
	in.terminal = (options & 1u) != 0;
	in.close_fails = (options & 2u) != 0;
	in.content.assign(data + head, data + size);
	for (std::size_t i = 0; i < count; i++) {
		const std::uint8_t* d = data + 1 + 4 * i;
		transfer_fault t;
		t.write = (d[0] & 1u) != 0;
		const unsigned kind = (d[0] >> 1) & 3u;
		t.kind = kind == 0 ? fault_kind::fail : kind == 2 ? fault_kind::interrupt : fault_kind::cut_short;
		t.times = 1 + ((d[0] >> 3) & 3);
		const unsigned at = d[1] | unsigned{d[2]} << 8;
		t.at = in.content.empty() ? 0 : static_cast<std::int64_t>(at % in.content.size());
		t.moved = d[3];
		in.faults.push_back(t);
	}
	return in;
}

// A run's text, kept in memory. Its appends are the target's own work, not
// the tools': traced for coverage they would give the fuzzer no feedback and
// cost a tenth of a lister's run.
class text_writer final : public writer {
public:
	explicit text_writer(bool terminal) : writer(terminal) {}
	~text_writer() { std::free(bytes_); }
	text_writer(const text_writer&) = delete;
	text_writer& operator=(const text_writer&) = delete;

	bool flush() override { return true; }
	std::string_view text() const { return {bytes_, size_}; }
	FUZZ_WRITER void clear() { size_ = 0; }

private:
	FUZZ_WRITER void put(const void* bytes, std::size_t n) override
	{
		if (n > capacity_ - size_) {
			capacity_ = 2 * (size_ + n);
			bytes_ = static_cast<char*>(std::realloc(bytes_, capacity_));
			if (!bytes_)
				std::abort();
		}
		std::memcpy(bytes_ + size_, bytes, n);
		size_ += n;
	}

	char* bytes_ = nullptr;
	std::size_t size_ = 0;
	std::size_t capacity_ = 0;
};

// The writer of a run's text, emptied, counting as a terminal or not; one
// for every input, so that its buffer is not grown afresh each time.
FUZZ_WRITER inline text_writer& output(bool terminal)
{
	static text_writer plain(false);
	static text_writer on_terminal(true);
	text_writer& out = terminal ? on_terminal : plain;
	out.clear();
	return out;
}

} // namespace fuzz_input

#endif
