// The checksums of the expected reports, straight from the whole bytes.
#include "check_report.h"

#include "builder.h"
#include "mipcheck/md4.h"
#include "reference.h"

namespace check_report {

namespace {

std::uint32_t block(const bytes& f, std::int64_t at, std::int64_t n)
{
	mipcheck::md4 h;
	// A length of zero or less hashes nothing and ignores the offset; the result is then the
	// folded digest of empty input, not 0. Otherwise the range must lie inside f.
	if (n > 0)
		h.update(f.data() + at, static_cast<std::size_t>(n));
	unsigned char d[16];
	h.finish(d);
	std::uint32_t v = 0;
	// The digest's four little-endian words are folded into one by XOR.
	for (int w = 0; w < 4; w++)
		v ^= static_cast<std::uint32_t>(d[4 * w]) | static_cast<std::uint32_t>(d[4 * w + 1]) << 8 |
		     static_cast<std::uint32_t>(d[4 * w + 2]) << 16 |
		     static_cast<std::uint32_t>(d[4 * w + 3]) << 24;
	return v;
}

std::string sums(const mipcheck::checksums& c)
{
	return std::to_string(c.checksum) + " " + std::to_string(c.checksum2);
}

} // namespace

mipcheck::checksums checksums_of(const bytes& f, std::int64_t start)
{
	const auto field = [&](std::size_t at) {
		// The cast through 32 signed bits keeps a stored FF FF FF FF as -1.
		return static_cast<std::int64_t>(
			static_cast<std::int32_t>(fixture::get_le32(f, static_cast<std::size_t>(start) + at)));
	};
	std::uint32_t a = 0, b = 0;
	// Lump 0 is in neither sum.
	for (int i = 1; i < 15; i++) {
		const std::uint32_t sum =
			block(f, start + field(fixture::lump_ofs_field(i)), field(fixture::lump_len_field(i)));
		a ^= sum;
		// The second leaves out visibility, nodes and leafs.
		if (i != 4 && i != 5 && i != 10)
			b ^= sum;
	}
	return {static_cast<std::int32_t>(a), static_cast<std::int32_t>(b)};
}

bytes padded(bytes f, const positions& names)
{
	// f is the function's own copy, so the caller's bytes stay as they were. Negative positions
	// stand for missing textures.
	for (const std::int64_t pos : names)
		if (pos >= 0)
			reference::pad_name(&f[static_cast<std::size_t>(pos)]);
	return f;
}

positions shifted(const positions& pos, std::int64_t by)
{
	positions v;
	// A missing entry stays negative: shifting {-1, 136} by 12 gives {-1, 148}, not a false
	// position 11.
	for (const std::int64_t p : pos)
		v.push_back(p < 0 ? p : p + by);
	return v;
}

std::string first_line(const mipcheck::checksums& c)
{
	return "checksums " + sums(c) + "\n";
}

std::string after_line(const mipcheck::checksums& c, int k, int n)
{
	return "after cleaning: checksums " + sums(c) + " (" + std::to_string(k) + " of " +
	       std::to_string(n) + " texture headers change)\n";
}

std::string changes_line(int k, int n)
{
	return "after cleaning: " + std::to_string(k) + " of " + std::to_string(n) +
	       " texture headers change\n";
}

std::string predicted(const bytes& file, std::int64_t start, const positions& names, int k, int n)
{
	// The names are positions in the whole file, not relative to start, so those of a map inside a
	// package must be shifted first. Padding comes before hashing because the names are part of
	// the texture lump's bytes.
	return after_line(checksums_of(padded(file, names), start), k, n);
}

} // namespace check_report
