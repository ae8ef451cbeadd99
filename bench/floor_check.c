/* The floor of the benchmark for mipcheck: what a checker must do at the
 * least on a map or a package. It makes the same record reads as mipcheck,
 * in the same order (for a package: the signature, header and directory,
 * then a first pass over every map's header, lump head and texture headers,
 * whose tables it keeps for printing), and reads lumps 1 to 14 in chunks of
 * 1 MiB, hashed with nettle's MD4. For a map that cleaning
 * changes it hashes each lump that a padded name falls on a second time,
 * patched, from the 64-byte block where the first patch lands. It prints
 * the same text as mipcheck and exits with its status (1 when cleaning
 * changes a map, 0 otherwise), but checks nothing: it trusts its input and
 * is meant only for the benchmark's own maps and packages, which have no
 * errors and no overlapping records. Plain C, like the other floor; nettle
 * is linked by the benchmark alone.
 *
 * Given several files it does what mipcheck does with them in one process:
 * the banner once, each file's text as a run on that file alone prints it
 * after the banner, then the summary line of the statuses, and it exits
 * with the highest of them. It takes files only, not folders.
 *
 * Usage: bench_floor_check <file.bsp|file.pak>...
 */
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <nettle/md4.h>
#include <sys/stat.h>
#include <unistd.h>

#include "floor_out.h"

enum { chunk_size = 1 << 20, name_size = 16, header_size = 40 };
static unsigned char chunk[chunk_size];

/* A texture header as read, and where it lies in the file. */
struct texture {
	int64_t pos;
	unsigned char bytes[header_size];
};

/* The cleaned name that a changed header gets. */
struct patch {
	int64_t pos;
	unsigned char name[name_size];
};

struct map_tables {
	unsigned char header[124];
	int64_t n;
	int64_t present;
	struct texture* textures;
};

/* The records that mipcheck reads of a map: its header, the count, the lump
 * head (count and offsets) and each present texture header. */
static struct map_tables read_map(int fd, int64_t bspofs)
{
	struct map_tables m = {{0}, 0, 0, NULL};
	get(fd, m.header, sizeof m.header, bspofs);
	const int64_t lump = bspofs + le32s(m.header + 4 + 2 * 8);
	unsigned char count[4];
	get(fd, count, 4, lump);
	m.n = le32s(count);
	unsigned char* texofs = malloc((size_t)(m.n * 4 + 4));
	get(fd, texofs, (size_t)(m.n * 4 + 4), lump);
	m.textures = malloc((size_t)m.n * sizeof *m.textures + 1);
	for (int64_t i = 0; i < m.n; i++) {
		const int64_t ofs = le32s(texofs + 4 + 4 * i);
		if (ofs == -1)
			continue;
		struct texture* t = &m.textures[m.present++];
		t->pos = lump + ofs;
		get(fd, t->bytes, header_size, t->pos);
	}
	free(texofs);
	return m;
}

/* A name field's bytes so that none reaches the output raw. */
static void put_escaped(const unsigned char* b, size_t n)
{
	static const char hex[] = "0123456789abcdef";
	char* p = reserve(4 * n);
	char* q = p;
	for (size_t i = 0; i < n; i++) {
		const unsigned char c = b[i];
		if (c == 0) {
			*q++ = '\\';
			*q++ = '0';
		} else if (c == '\\' || c == '"') {
			*q++ = '\\';
			*q++ = (char)c;
		} else if (c < 0x20 || c >= 0x7F) {
			*q++ = '\\';
			*q++ = 'x';
			*q++ = hex[c >> 4];
			*q++ = hex[c & 0xF];
		} else {
			*q++ = (char)c;
		}
	}
	out_len += (size_t)(q - p);
}

/* The name field as cleaning leaves it: zero after the name's end, and the
 * 16th byte zero. Returns the name's length there; *changed tells whether
 * that differs from the field. */
static size_t clean_name(const unsigned char* field, unsigned char* cleaned, bool* changed)
{
	size_t len = name_length(field, name_size);
	if (len == name_size)
		len--;
	memset(cleaned, 0, name_size);
	memcpy(cleaned, field, len);
	*changed = memcmp(cleaned, field, name_size) != 0;
	return len;
}

static int by_position(const void* a, const void* b)
{
	const int64_t x = ((const struct patch*)a)->pos, y = ((const struct patch*)b)->pos;
	return (x > y) - (x < y);
}

static uint32_t block_checksum(struct md4_ctx* ctx)
{
	uint8_t digest[MD4_DIGEST_SIZE];
	md4_digest(ctx, sizeof digest, digest);
	return le32(digest) ^ le32(digest + 4) ^ le32(digest + 8) ^ le32(digest + 12);
}

/* Lays the patches that fall on the n bytes at pos over them; *first is the
 * first patch that does not end before pos, and moves on. */
static void apply_patches(unsigned char* bytes, int64_t pos, size_t n, const struct patch* patches,
                          size_t count, size_t* first)
{
	const int64_t end = pos + (int64_t)n;
	while (*first < count && patches[*first].pos + name_size <= pos)
		(*first)++;
	for (size_t k = *first; k < count && patches[k].pos < end; k++) {
		const int64_t from = patches[k].pos > pos ? patches[k].pos : pos;
		const int64_t to = patches[k].pos + name_size < end ? patches[k].pos + name_size : end;
		memcpy(bytes + (from - pos), patches[k].name + (from - patches[k].pos),
		       (size_t)(to - from));
	}
}

/* The two checksums of the map at bspofs, and with count patches (sorted by
 * position, none when count is 0) those after cleaning. */
static void hash_lumps(int fd, int64_t bspofs, const unsigned char* header,
                       const struct patch* patches, size_t count, uint32_t sums[4])
{
	static bool have_empty = false;
	static uint32_t empty_block;
	if (!have_empty) {
		struct md4_ctx ctx;
		md4_init(&ctx);
		empty_block = block_checksum(&ctx);
		have_empty = true;
	}
	memset(sums, 0, 4 * sizeof *sums);
	for (int i = 1; i < 15; i++) {
		const int64_t start = bspofs + le32s(header + 4 + 8 * i);
		const int64_t end = start + le32s(header + 8 + 8 * i);
		const bool in_checksum2 = i != 4 && i != 5 && i != 10;
		if (end == start) {
			sums[0] ^= empty_block;
			sums[2] ^= empty_block;
			if (in_checksum2) {
				sums[1] ^= empty_block;
				sums[3] ^= empty_block;
			}
			continue;
		}
		/* Where the hash after cleaning departs: the block of the first
		 * patch that falls on the lump, or the lump's end. */
		int64_t fork = end;
		size_t first = 0;
		while (first < count && patches[first].pos + name_size <= start)
			first++;
		if (first < count && patches[first].pos < end) {
			const int64_t p = patches[first].pos > start ? patches[first].pos : start;
			fork = start + ((p - start) & ~(int64_t)(MD4_BLOCK_SIZE - 1));
		}
		struct md4_ctx before, after;
		md4_init(&before);
		bool forked = false;
		for (int64_t at = start; at < end; at += chunk_size) {
			const size_t n = (size_t)(end - at < chunk_size ? end - at : chunk_size);
			get(fd, chunk, n, at);
			size_t done = 0;
			if (!forked && fork < at + (int64_t)n) {
				done = (size_t)(fork - at);
				md4_update(&before, done, chunk);
				after = before;
				forked = true;
			}
			md4_update(&before, n - done, chunk + done);
			if (forked) {
				apply_patches(chunk, at, n, patches, count, &first);
				md4_update(&after, n - done, chunk + done);
			}
		}
		const uint32_t block = block_checksum(&before);
		const uint32_t after_block = forked ? block_checksum(&after) : block;
		sums[0] ^= block;
		sums[2] ^= after_block;
		if (in_checksum2) {
			sums[1] ^= block;
			sums[3] ^= after_block;
		}
	}
}

/* Whether cleaning changes a map of the file being checked. */
static bool any_change = false;

/* A map's lines from its tables: its checksums, the headers that cleaning
 * changes and what cleaning does to it. */
static void check_map(int fd, int64_t bspofs, struct map_tables m)
{
	struct patch* patches = malloc((size_t)m.present * sizeof *patches + 1);
	size_t count = 0;
	for (int64_t k = 0; k < m.present; k++) {
		bool changed;
		clean_name(m.textures[k].bytes, patches[count].name, &changed);
		if (changed)
			patches[count++].pos = m.textures[k].pos;
	}
	qsort(patches, count, sizeof *patches, by_position);
	uint32_t sums[4];
	hash_lumps(fd, bspofs, m.header, patches, count, sums);

	put("checksums ");
	put_int((int32_t)sums[0], 0);
	put(" ");
	put_int((int32_t)sums[1], 0);
	put("\n");
	/* The change lines, in the order of the offset table. */
	for (int64_t k = 0; k < m.present; k++) {
		const unsigned char* field = m.textures[k].bytes;
		unsigned char cleaned[name_size];
		bool changed;
		const size_t len = clean_name(field, cleaned, &changed);
		if (!changed)
			continue;
		size_t stored = name_size;
		while (stored > 0 && field[stored - 1] == 0)
			stored--;
		put("\"");
		put_escaped(field, stored);
		put("\" becomes \"");
		put_escaped(cleaned, len);
		put("\"\n");
	}
	if (count == 0) {
		put("clean: cleaning changes nothing\n");
	} else {
		any_change = true;
		put("after cleaning: checksums ");
		put_int((int32_t)sums[2], 0);
		put(" ");
		put_int((int32_t)sums[3], 0);
		put(" (");
		put_int((int64_t)count, 0);
		put(" of ");
		put_int(m.present, 0);
		put(" texture headers change)\n");
	}
	free(patches);
	free(m.textures);
}

/* The package signature, header and directory; the first pass over the maps'
 * records; then every entry named .bsp, from the tables of that pass. */
static void do_package(int fd)
{
	const struct directory d = read_directory(fd);
	struct map_tables* maps = malloc(d.entries * sizeof *maps + 1);
	const unsigned char* e;
	size_t at = 0, len, n = 0;
	while ((e = next_map(&d, &at, &len)) != NULL)
		maps[n++] = read_map(fd, le32s(e + 56));
	at = 0;
	n = 0;
	while ((e = next_map(&d, &at, &len)) != NULL) {
		put_found(e, len);
		check_map(fd, le32s(e + 56), maps[n++]);
		put_n("\n", 1);
	}
	free(maps);
	free(d.bytes);
}

/* One file's text after the banner; returns its status. */
static int check_file(const char* path)
{
	put("*** Processing \"");
	put(path);
	put("\"\n");

	const int fd = open(path, O_RDONLY);
	/* The length that a checker tells each lump's extent against. */
	struct stat st;
	(void)fstat(fd, &st);
	any_change = false;
	if (is_map_path(path))
		check_map(fd, 0, read_map(fd, 0));
	else
		do_package(fd);
	close(fd);
	return any_change ? 1 : 0;
}

int main(int argc, char** argv)
{
	if (argc < 2)
		return 2;
	put("MipCheck\nPart of miptools, free software under the MIT license.\n\n");
	int64_t files_with[3] = {0, 0, 0};
	int status = 0;
	for (int i = 1; i < argc; i++) {
		const int s = check_file(argv[i]);
		files_with[s]++;
		if (s > status)
			status = s;
	}
	if (argc > 2) {
		put("summary: ");
		put_int(argc - 1, 0);
		put(" files, status 0: ");
		put_int(files_with[0], 0);
		put(", status 1: ");
		put_int(files_with[1], 0);
		put(", status 2: ");
		put_int(files_with[2], 0);
		put("\n");
	}
	flush_out();
	return status;
}
