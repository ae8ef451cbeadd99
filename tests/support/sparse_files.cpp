// A read-only stream back end over sparse files.
#include "sparse_files.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

const sparse_file& file_of(const stream& s)
{
	return *static_cast<const sparse_file*>(s.handle.object);
}

// Whole records only: a read that reaches past the end moves what is there
// and fails, as the other back ends do.
bool sparse_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	const sparse_file& f = file_of(s);
	const auto head = static_cast<std::int64_t>(f.head.size());
	// Cut at the file's length; a read that starts past it gets an end before pos, and the loop
	// does not run.
	const std::int64_t end = std::min(f.length, pos + static_cast<std::int64_t>(n));
	auto* out = static_cast<unsigned char*>(buf);
	for (std::int64_t at = pos; at < end;) {
		// With a head of 10 bytes and a length of 100, 8 bytes at 6 are 4 copied from the head,
		// then 4 zeros.
		const std::int64_t stored = at < head ? std::min(end, head) - at : 0;
		const std::int64_t k = stored > 0 ? stored : end - at;
		if (stored > 0)
			std::memcpy(out, f.head.data() + at, static_cast<std::size_t>(k));
		else
			std::memset(out, 0, static_cast<std::size_t>(k));
		out += k;
		at += k;
	}
	const std::int64_t moved = std::max<std::int64_t>(0, end - pos);
	return moved == static_cast<std::int64_t>(n);
}

bool sparse_write_at(stream&, std::int64_t, const void*, std::size_t)
{
	return false;
}

bool sparse_close(stream& s)
{
	// The file belongs to the sparse_files set, so closing only drops the pointer.
	s.handle.object = nullptr;
	return true;
}

std::int64_t sparse_size(stream& s)
{
	return file_of(s).length;
}

constexpr stream_ops sparse_ops = {sparse_read_at, sparse_write_at, sparse_close, sparse_size};

} // namespace

void sparse_files::add(const std::string& name, std::vector<unsigned char> head, std::int64_t length)
{
	if (length < static_cast<std::int64_t>(head.size()))
		throw std::invalid_argument("a sparse file shorter than its head");
	files_[name] = sparse_file{std::move(head), length};
}

// The mode is ignored: opening for writing succeeds, and the write itself fails.
open_result sparse_files::open(stream& s, const char* path, open_mode) const
{
	const auto it = files_.find(path);
	if (it == files_.end())
		return open_result::not_found;
	s = stream{};
	s.ops = &sparse_ops;
	// Points into the map, so the set must outlive the stream; adding other names does not move
	// this entry. The const cast only suits the handle's type, as file_of hands the file back as
	// const.
	s.handle.object = const_cast<sparse_file*>(&it->second);
	return open_result::ok;
}
