// The I/O floor of the benchmark: what mipview and mipwash must do at the
// least on a package. It makes the same reads (and, for washing, the same
// writes) of the same records, each with one positioned system call, in the
// same order, and prints the same output, but checks nothing, reports
// nothing and formats by hand into one large buffer written with write().
// It trusts its input: it is meant only for the benchmark's own packages.
//
// Usage: bench_floor view|wash <file.pak>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

#include <fcntl.h>
#include <unistd.h>

namespace {

constexpr std::size_t out_size = 1 << 20;
char out_buf[out_size];
std::size_t out_len = 0;

void flush_out()
{
	std::size_t done = 0;
	while (done < out_len) {
		const ssize_t r = ::write(1, out_buf + done, out_len - done);
		if (r <= 0)
			std::exit(1);
		done += static_cast<std::size_t>(r);
	}
	out_len = 0;
}

// Room for the longest piece printed in one go (a texture line is at most
// 16 + 40 + 2 + 2 * 12 + 3 bytes; names of entries at most 56).
char* reserve(std::size_t n)
{
	if (out_len + n > out_size)
		flush_out();
	return out_buf + out_len;
}

void put(const char* s, std::size_t n)
{
	std::memcpy(reserve(n), s, n);
	out_len += n;
}

void put(const char* s)
{
	put(s, std::strlen(s));
}

// A signed decimal number, right-aligned in width columns.
void put_int(std::int64_t v, int width)
{
	char digits[24];
	int n = 0;
	std::uint64_t u = v < 0 ? 0 - static_cast<std::uint64_t>(v) : static_cast<std::uint64_t>(v);
	do {
		digits[n++] = static_cast<char>('0' + u % 10);
		u /= 10;
	} while (u != 0);
	if (v < 0)
		digits[n++] = '-';
	char* p = reserve(static_cast<std::size_t>(n + width));
	char* q = p;
	for (int i = n; i < width; i++)
		*q++ = ' ';
	while (n > 0)
		*q++ = digits[--n];
	out_len += static_cast<std::size_t>(q - p);
}

std::uint32_t le32(const unsigned char* p)
{
	return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
	       static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t le32s(const unsigned char* p)
{
	return static_cast<std::int32_t>(le32(p));
}

std::size_t name_length(const unsigned char* field, std::size_t size)
{
	const void* zero = std::memchr(field, 0, size);
	return zero ? static_cast<std::size_t>(static_cast<const unsigned char*>(zero) - field) : size;
}

void get(int fd, void* buf, std::size_t n, std::int64_t pos)
{
	(void)!::pread(fd, buf, n, static_cast<off_t>(pos));
}

// The texture tables of one map: the headers packed (the lister's layout) or
// each in the slot of its entry (the cleaner's).
struct map_tables {
	std::int64_t lump = 0;
	std::int64_t n = 0;
	std::int64_t present = 0;
	std::unique_ptr<unsigned char[]> texofs;
	std::unique_ptr<unsigned char[]> texture;
};

map_tables read_map(int fd, std::int64_t bspofs, bool packed)
{
	map_tables m;
	unsigned char header[124];
	get(fd, header, sizeof header, bspofs);
	m.lump = bspofs + le32s(header + 4 + 2 * 8);
	unsigned char count[4];
	get(fd, count, 4, m.lump);
	m.n = le32s(count);
	m.texofs = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(m.n * 4 + 4));
	get(fd, m.texofs.get(), static_cast<std::size_t>(m.n * 4 + 4), m.lump);
	m.texture = std::make_unique_for_overwrite<unsigned char[]>(static_cast<std::size_t>(m.n * 40));
	for (std::int64_t i = 0; i < m.n; i++) {
		const std::int64_t ofs = le32s(m.texofs.get() + 4 + 4 * i);
		if (ofs == -1)
			continue;
		get(fd, m.texture.get() + 40 * (packed ? m.present : i), 40, m.lump + ofs);
		m.present++;
	}
	return m;
}

void view_map(int fd, std::int64_t bspofs)
{
	const map_tables m = read_map(fd, bspofs, true);
	put_int(m.n, 0);
	put(" texture entries with ");
	put_int(m.present, 0);
	put(" textures\n");
	for (std::int64_t k = 0; k < m.present; k++) {
		const unsigned char* t = m.texture.get() + 40 * k;
		const std::size_t len = name_length(t, 16);
		char* p = reserve(64);
		*p = '"';
		std::memcpy(p + 1, t, len);
		std::memset(p + 1 + len, ' ', 56 - len);
		p[57] = '"';
		p[58] = ' ';
		out_len += 59;
		put_int(le32s(t + 16), 5);
		put(" ", 1);
		put_int(le32s(t + 20), 5);
		put("\n", 1);
	}
}

void wash_map(int fd, std::int64_t bspofs)
{
	const map_tables m = read_map(fd, bspofs, false);
	put("(");
	put_int(m.present, 0);
	put(" textures)\n");
	for (std::int64_t i = 0; i < m.n; i++) {
		const std::int64_t ofs = le32s(m.texofs.get() + 4 + 4 * i);
		if (ofs == -1)
			continue;
		unsigned char* t = m.texture.get() + 40 * i;
		const std::size_t len = name_length(t, 16);
		std::memset(t + len, 0, 16 - len);
		t[15] = 0;
		(void)!::pwrite(fd, t, 40, static_cast<off_t>(m.lump + ofs));
	}
}

} // namespace

int main(int argc, char** argv)
{
	if (argc != 3)
		return 2;
	const bool wash = std::strcmp(argv[1], "wash") == 0;
	const char* path = argv[2];
	if (wash) {
		put("MipWash\nPart of miptools, free software under the MIT license.\n\n"
		    "Warning!!! ALL textures will be padded with 0x00\n"
		    "which may cause problems with QW's map checksumming.\n"
		    "\nDo you wish to proceed? [Y/N] ");
	} else {
		put("MipView\nPart of miptools, free software under the MIT license.\n\n");
	}
	put("*** Processing \"");
	put(path);
	put("\"\n");

	const int fd = ::open(path, wash ? O_RDWR : O_RDONLY);
	unsigned char head[12];
	get(fd, head, 4, 0);
	get(fd, head, 12, 0);
	const std::int64_t dirofs = le32s(head + 4);
	const std::size_t dirlen = le32(head + 8);
	const auto dir = std::make_unique_for_overwrite<unsigned char[]>(dirlen);
	get(fd, dir.get(), dirlen, dirofs);
	for (std::size_t i = 0; i < dirlen / 64; i++) {
		const unsigned char* e = dir.get() + 64 * i;
		const std::size_t len = name_length(e, 56);
		if (len < 4 || std::memcmp(e + len - 4, ".bsp", 4) != 0)
			continue;
		put("Found map \"");
		put(reinterpret_cast<const char*>(e), len);
		put("\" ");
		if (wash)
			wash_map(fd, le32s(e + 56));
		else
			view_map(fd, le32s(e + 56));
		put("\n", 1);
	}
	::close(fd);
	flush_out();
	return 0;
}
