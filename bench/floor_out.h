/* What the benchmark's floors share: output formatted by hand into one large
 * buffer written with write(), little-endian fields, positioned reads that
 * trust their input and the walk over a package's directory. Plain C; each
 * floor includes it once.
 */
#ifndef MIPTOOLS_BENCH_FLOOR_OUT_H
#define MIPTOOLS_BENCH_FLOOR_OUT_H

#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <strings.h>
#include <unistd.h>

enum { out_size = 1 << 20 };
static char out_buf[out_size];
static size_t out_len = 0;

static inline void flush_out(void)
{
	size_t done = 0;
	while (done < out_len) {
		const ssize_t r = write(1, out_buf + done, out_len - done);
		if (r <= 0)
			exit(1);
		done += (size_t)r;
	}
	out_len = 0;
}

/* Room for n bytes, n being at most the longest piece printed in one go. */
static inline char* reserve(size_t n)
{
	if (out_len + n > out_size)
		flush_out();
	return out_buf + out_len;
}

static inline void put_n(const char* s, size_t n)
{
	memcpy(reserve(n), s, n);
	out_len += n;
}

static inline void put(const char* s)
{
	put_n(s, strlen(s));
}

/* A signed decimal number, right-aligned in width columns. */
static inline void put_int(int64_t v, int width)
{
	char digits[24];
	int n = 0;
	uint64_t u = v < 0 ? 0 - (uint64_t)v : (uint64_t)v;
	do {
		digits[n++] = (char)('0' + u % 10);
		u /= 10;
	} while (u != 0);
	if (v < 0)
		digits[n++] = '-';
	char* p = reserve((size_t)(n + width));
	char* q = p;
	for (int i = n; i < width; i++)
		*q++ = ' ';
	while (n > 0)
		*q++ = digits[--n];
	out_len += (size_t)(q - p);
}

static inline uint32_t le32(const unsigned char* p)
{
	return (uint32_t)p[0] | (uint32_t)p[1] << 8 | (uint32_t)p[2] << 16 | (uint32_t)p[3] << 24;
}

static inline int64_t le32s(const unsigned char* p)
{
	return (int32_t)le32(p);
}

static inline size_t name_length(const unsigned char* field, size_t size)
{
	const unsigned char* zero = memchr(field, 0, size);
	return zero ? (size_t)(zero - field) : size;
}

static inline void get(int fd, void* buf, size_t n, int64_t pos)
{
	(void)!pread(fd, buf, n, (off_t)pos);
}

/* True when the path names a map (ends in .bsp, in any case), not a package. */
static inline int is_map_path(const char* path)
{
	const size_t len = strlen(path);
	return len >= 4 && strcasecmp(path + len - 4, ".bsp") == 0;
}

/* A package's directory: its entries of 64 bytes, the name in the first 56,
 * the offset of the entry's data after it. */
struct directory {
	unsigned char* bytes;
	size_t entries;
};

/* The package signature, header and directory, read as the walk reads them. */
static inline struct directory read_directory(int fd)
{
	unsigned char head[12];
	get(fd, head, 4, 0);
	get(fd, head, 12, 0);
	const int64_t dirofs = le32s(head + 4);
	const size_t dirlen = le32(head + 8);
	struct directory d = {malloc(dirlen + 1), dirlen / 64};
	get(fd, d.bytes, dirlen, dirofs);
	return d;
}

/* The next entry from *at on whose name ends in .bsp, as the walk asks, with
 * the name's length in *len; *at moves past it. NULL after the last one. */
static inline const unsigned char* next_map(const struct directory* d, size_t* at, size_t* len)
{
	while (*at < d->entries) {
		const unsigned char* e = d->bytes + 64 * (*at)++;
		*len = name_length(e, 56);
		if (*len >= 4 && memcmp(e + *len - 4, ".bsp", 4) == 0)
			return e;
	}
	return NULL;
}

/* The line that opens a map of a package, up to the map's own text. */
static inline void put_found(const unsigned char* e, size_t len)
{
	put("Found map \"");
	put_n((const char*)e, len);
	put("\" ");
}

#endif
