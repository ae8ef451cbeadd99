/* The I/O floor of the benchmark: what mipview and mipwash must do at the
 * least on a map or a package. It makes the same reads (and, for washing,
 * the same writes) of the same records, each with one positioned system
 * call, in the same order, and prints the same output, but checks nothing,
 * reports nothing and formats by hand into one large buffer written with
 * write(). When it washes, it writes out its question and reads the answer
 * first, as any cleaner that asks must. It is plain C, built and linked as a
 * C program is, so that its start-up is a C program's. It trusts its input:
 * it is meant only for the benchmark's own maps and packages.
 *
 * Usage: bench_floor view|wash <file.bsp|file.pak>
 */
#include <stdbool.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include <fcntl.h>
#include <unistd.h>

#include "floor_out.h"

/* The texture tables of one map: the headers packed (the lister's layout) or
 * each in the slot of its entry (the cleaner's). */
struct map_tables {
	int64_t lump;
	int64_t n;
	int64_t present;
	unsigned char* texofs;
	unsigned char* texture;
};

static struct map_tables read_map(int fd, int64_t bspofs, bool packed)
{
	struct map_tables m = {0, 0, 0, NULL, NULL};
	unsigned char header[124];
	get(fd, header, sizeof header, bspofs);
	m.lump = bspofs + le32s(header + 4 + 2 * 8);
	unsigned char count[4];
	get(fd, count, 4, m.lump);
	m.n = le32s(count);
	m.texofs = malloc((size_t)(m.n * 4 + 4));
	get(fd, m.texofs, (size_t)(m.n * 4 + 4), m.lump);
	m.texture = malloc((size_t)(m.n * 40 + 1));
	for (int64_t i = 0; i < m.n; i++) {
		const int64_t ofs = le32s(m.texofs + 4 + 4 * i);
		if (ofs == -1)
			continue;
		get(fd, m.texture + 40 * (packed ? m.present : i), 40, m.lump + ofs);
		m.present++;
	}
	return m;
}

static void free_map(struct map_tables* m)
{
	free(m->texture);
	free(m->texofs);
}

static void view_map(int fd, int64_t bspofs)
{
	struct map_tables m = read_map(fd, bspofs, true);
	put_int(m.n, 0);
	put(" texture entries with ");
	put_int(m.present, 0);
	put(" textures\n");
	for (int64_t k = 0; k < m.present; k++) {
		const unsigned char* t = m.texture + 40 * k;
		const size_t len = name_length(t, 16);
		char* p = reserve(64);
		*p = '"';
		memcpy(p + 1, t, len);
		memset(p + 1 + len, ' ', 56 - len);
		p[57] = '"';
		p[58] = ' ';
		out_len += 59;
		put_int(le32s(t + 16), 5);
		put_n(" ", 1);
		put_int(le32s(t + 20), 5);
		put_n("\n", 1);
	}
	free_map(&m);
}

static void wash_map(int fd, int64_t bspofs)
{
	struct map_tables m = read_map(fd, bspofs, false);
	put("(");
	put_int(m.present, 0);
	put(" textures)\n");
	for (int64_t i = 0; i < m.n; i++) {
		const int64_t ofs = le32s(m.texofs + 4 + 4 * i);
		if (ofs == -1)
			continue;
		unsigned char* t = m.texture + 40 * i;
		const size_t len = name_length(t, 16);
		memset(t + len, 0, 16 - len);
		t[15] = 0;
		(void)!pwrite(fd, t, 40, (off_t)(m.lump + ofs));
	}
	free_map(&m);
}

static void do_map(int fd, int64_t bspofs, bool wash)
{
	if (wash)
		wash_map(fd, bspofs);
	else
		view_map(fd, bspofs);
}

/* The package signature, header and directory, then every entry named .bsp. */
static void do_package(int fd, bool wash)
{
	const struct directory d = read_directory(fd);
	const unsigned char* e;
	size_t at = 0, len;
	while ((e = next_map(&d, &at, &len)) != NULL) {
		put_found(e, len);
		do_map(fd, le32s(e + 56), wash);
		put_n("\n", 1);
	}
	free(d.bytes);
}

int main(int argc, char** argv)
{
	if (argc != 3)
		return 2;
	const bool wash = strcmp(argv[1], "wash") == 0;
	const char* path = argv[2];
	if (wash) {
		put("MipWash\nPart of miptools, free software under the MIT license.\n\n"
		    "Warning!!! ALL textures will be padded with 0x00\n"
		    "which may cause problems with QW's map checksumming.\n"
		    "\nDo you wish to proceed? [Y/N] ");
		flush_out();
		char answer[4096];
		(void)!read(0, answer, sizeof answer);
	} else {
		put("MipView\nPart of miptools, free software under the MIT license.\n\n");
	}
	put("*** Processing \"");
	put(path);
	put("\"\n");

	const int fd = open(path, wash ? O_RDWR : O_RDONLY);
	if (is_map_path(path))
		do_map(fd, 0, wash);
	else
		do_package(fd, wash);
	close(fd);
	flush_out();
	return 0;
}
