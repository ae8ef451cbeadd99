// The file as mipwash leaves it part way through its run.
#include "mipcheck/overlay.h"

#include <algorithm>
#include <cstring>

namespace mipcheck {

namespace {

// The constructor stores this in the handle, so the overlay must stay at its address while its
// stream is in use.
file_overlay& file_of(stream& s)
{
	return *static_cast<file_overlay*>(s.handle.object);
}

bool overlay_read_at(stream& s, std::int64_t pos, void* buf, std::size_t n)
{
	return file_of(s).read_at(pos, static_cast<unsigned char*>(buf), n);
}

bool overlay_write_at(stream&, std::int64_t, const void*, std::size_t)
{
	return false;
}

bool overlay_close(stream& s)
{
	// Only the link to the overlay is dropped; the base stream stays open. No read or size call
	// may follow, as both go through this pointer.
	s.handle.object = nullptr;
	return true;
}

std::int64_t overlay_size(stream& s)
{
	return file_of(s).size();
}

constexpr stream_ops overlay_ops = {overlay_read_at, overlay_write_at, overlay_close, overlay_size};

constexpr std::int64_t WRITE_SIZE = static_cast<std::int64_t>(MIPTEX_SIZE);

} // namespace

file_overlay::file_overlay(stream& base) : base_(base)
{
	stream_.ops = &overlay_ops;
	stream_.handle.object = this;
}

void file_overlay::add(const header_write& w, std::size_t owner)
{
	entry e;
	e.pos = w.pos;
	// Taken before the push, so it numbers the writes from 0 and still tells their order once
	// commit() has sorted them by position.
	e.order = writes_.size();
	e.owner = owner;
	std::memcpy(e.bytes, w.bytes, sizeof e.bytes);
	writes_.push_back(e);
}

void file_overlay::commit()
{
	const auto by_position = [](const entry& a, const entry& b) {
		return a.pos < b.pos || (a.pos == b.pos && a.order < b.order);
	};
	const auto mid = writes_.begin() + static_cast<std::ptrdiff_t>(committed_);
	std::sort(mid, writes_.end(), by_position);
	// The maps of a package mostly follow one another in the file, so the
	// new writes mostly come after the old ones.
	if (mid != writes_.begin() && mid != writes_.end() && by_position(*mid, *(mid - 1)))
		std::inplace_merge(writes_.begin(), mid, writes_.end(), by_position);
	committed_ = writes_.size();
}

std::vector<file_overlay::entry>::const_iterator file_overlay::first_reaching(
	std::int64_t start) const
{
	const auto end = writes_.begin() + static_cast<std::ptrdiff_t>(committed_);
	// A write reaches start when its last byte, pos + WRITE_SIZE - 1, is at start or later. Were
	// WRITE_SIZE 40, a start of 100 would give 61, whose write covers 61 to 100.
	return std::lower_bound(writes_.begin(), end, start - WRITE_SIZE + 1,
	                        [](const entry& e, std::int64_t p) { return e.pos < p; });
}

bool file_overlay::reached(std::int64_t start, std::int64_t end, std::size_t owner) const
{
	// Writes added since the last commit() are not looked at; they are not yet sorted.
	const auto last = writes_.begin() + static_cast<std::ptrdiff_t>(committed_);
	for (auto it = first_reaching(start); it != last && it->pos < end; ++it)
		if (it->owner != owner)
			return true;
	return false;
}

bool file_overlay::read_at(std::int64_t pos, unsigned char* buf, std::size_t n)
{
	if (!stream_read_at(base_, pos, buf, n))
		return false;
	const std::int64_t end = pos + static_cast<std::int64_t>(n);
	const auto last = writes_.begin() + static_cast<std::ptrdiff_t>(committed_);
	std::vector<const entry*> hits;
	for (auto it = first_reaching(pos); it != last && it->pos < end; ++it)
		hits.push_back(&*it);
	// A later write over the same bytes wins, as on disk.
	std::sort(hits.begin(), hits.end(),
	          [](const entry* a, const entry* b) { return a->order < b->order; });
	for (const entry* w : hits) {
		// Copies just the part that the read and the write share. With a WRITE_SIZE of 40, a write
		// at 90 and a read of 20 bytes at 100 give from 100 and to 120: bytes 10 to 29 of the
		// write go to the start of buf.
		const std::int64_t from = std::max(w->pos, pos);
		const std::int64_t to = std::min(w->pos + WRITE_SIZE, end);
		std::memcpy(buf + (from - pos), w->bytes + (from - w->pos), static_cast<std::size_t>(to - from));
	}
	// Stays set over later reads that meet no write, until clear_touched().
	touched_ = touched_ || !hits.empty();
	return true;
}

} // namespace mipcheck
