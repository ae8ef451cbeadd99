// The memory back end of the positioned stream.
#include "common/stream_memory.h"

#include <algorithm>
#include <cstring>
#include <limits>
#include <utility>

#include "common/transfer.h"

namespace {

// A file never grows past this, as no file system takes positions beyond it.
constexpr std::int64_t MEMORY_FILE_MAX = std::numeric_limits<std::int64_t>::max() / 2;

memory_file& file_of(stream& s)
{
	return *static_cast<memory_file*>(s.handle.object);
}

// The fault that applies to a call moving k bytes at pos, used up by one, or
// null.
transfer_fault* take_fault(memory_file& f, bool write, std::int64_t pos, std::size_t k)
{
	for (transfer_fault& t : f.faults) {
		if (t.write != write || t.times < 0)
			continue;
		if (t.at < pos || t.at - pos >= static_cast<std::int64_t>(k))
			continue;
		if (t.times > 0 && --t.times == 0)
			t.times = -1; // used up
		return &t;
	}
	return nullptr;
}

// One positioned call: at most k bytes, less where a fault cuts it short.
std::int64_t faulted(memory_file& f, bool write, std::int64_t pos, std::size_t& k)
{
	if (const transfer_fault* t = take_fault(f, write, pos, k)) {
		if (t->kind == fault_kind::fail)
			return TRANSFER_FAILED;
		if (t->kind == fault_kind::interrupt)
			return TRANSFER_INTERRUPTED;
		k = std::min(k, t->moved);
		if (k == 0)
			return 0;
	}
	return 1; // go on with k bytes
}

bool mem_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	memory_file& f = file_of(s);
	if (pos > MEMORY_FILE_MAX)
		return false;
	return transfer_all(pos, static_cast<unsigned char*>(buf), n,
	                    [&f](unsigned char* p, std::size_t k, std::int64_t at) -> std::int64_t {
		const std::int64_t r = faulted(f, false, at, k);
		if (r <= 0)
			return r;
		const std::int64_t size = static_cast<std::int64_t>(f.bytes.size());
		if (at >= size)
			return 0;
		k = static_cast<std::size_t>(std::min<std::int64_t>(static_cast<std::int64_t>(k), size - at));
		std::memcpy(p, f.bytes.data() + at, k);
		return static_cast<std::int64_t>(k);
	});
}

bool mem_write_at(stream& s, std::int64_t pos, const void* buf, std::size_t n)
{
	memory_file& f = file_of(s);
	if (!f.opened_for_write || pos > MEMORY_FILE_MAX)
		return false;
	return transfer_all(pos, static_cast<const unsigned char*>(buf), n,
	                    [&f](const unsigned char* p, std::size_t k, std::int64_t at) -> std::int64_t {
		const std::int64_t r = faulted(f, true, at, k);
		if (r <= 0)
			return r;
		if (at > MEMORY_FILE_MAX - static_cast<std::int64_t>(k))
			return TRANSFER_FAILED;
		const std::size_t end = static_cast<std::size_t>(at) + k;
		if (end > f.bytes.size())
			f.bytes.resize(end); // a write past the end grows the file, as on disk
		std::memcpy(f.bytes.data() + at, p, k);
		return static_cast<std::int64_t>(k);
	});
}

bool mem_close(stream& s)
{
	const bool ok = !file_of(s).close_fails;
	s.handle.object = nullptr;
	return ok;
}

std::int64_t mem_size(stream& s)
{
	const memory_file& f = file_of(s);
	return f.size_unknown ? -1 : static_cast<std::int64_t>(f.bytes.size());
}

constexpr stream_ops memory_ops = {mem_read_at, mem_write_at, mem_close, mem_size};

} // namespace

void memory_file::open(stream& s, open_mode mode)
{
	s = stream{};
	s.ops = &memory_ops;
	s.handle.object = this;
	opened_for_write = mode == open_mode::read_write;
}

memory_file& memory_files::add(const std::string& name, std::vector<unsigned char> bytes)
{
	memory_file& f = files_[name];
	f = memory_file(std::move(bytes));
	return f;
}

void memory_files::deny(const std::string& name)
{
	denied_[name] = true;
}

memory_file& memory_files::at(const std::string& name)
{
	return files_.at(name);
}

open_result memory_files::open(stream& s, const char* path, open_mode mode) const
{
	if (denied_.count(path) != 0)
		return open_result::denied;
	const auto it = files_.find(path);
	if (it == files_.end())
		return open_result::not_found;
	it->second.open(s, mode);
	return open_result::ok;
}
