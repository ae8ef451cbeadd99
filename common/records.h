// On-disk records of Quake map files (BSP version 29, and the versions
// whose header and texture lump are version 29's) and package files (PAK),
// with their constants and explicit little-endian codecs.
//
// Every integer on disk is 32 bits, little-endian, whatever the host. The
// structs below are the decoded form: they are filled from bytes with the
// decode_* functions and turned back into bytes with the encode_* functions,
// never by copying memory, so nothing depends on the host's byte order or
// struct layout.
#ifndef MIPTOOLS_COMMON_RECORDS_H
#define MIPTOOLS_COMMON_RECORDS_H

#include <cstddef>
#include <cstdint>
#include <cstring>

// ---- little-endian codecs --------------------------------------------------

inline std::uint32_t load_le32(const unsigned char* p)
{
	return static_cast<std::uint32_t>(p[0]) |
	       static_cast<std::uint32_t>(p[1]) << 8 |
	       static_cast<std::uint32_t>(p[2]) << 16 |
	       static_cast<std::uint32_t>(p[3]) << 24;
}

inline void store_le32(unsigned char* p, std::uint32_t v)
{
	p[0] = static_cast<unsigned char>(v);
	p[1] = static_cast<unsigned char>(v >> 8);
	p[2] = static_cast<unsigned char>(v >> 16);
	p[3] = static_cast<unsigned char>(v >> 24);
}

// Two's complement reinterpretation, well defined since C++20.
inline std::int32_t load_le32s(const unsigned char* p)
{
	return static_cast<std::int32_t>(load_le32(p));
}

inline void store_le32s(unsigned char* p, std::int32_t v)
{
	store_le32(p, static_cast<std::uint32_t>(v));
}

// ---- constants -------------------------------------------------------------

constexpr std::int32_t BSPVERSION = 29;
// The versions that QuakeWorld servers load besides 29: the same 15 lumps in
// the same order and the same texture lump, wider records elsewhere.
constexpr std::int32_t HL_BSPVERSION = 30;          // Half-Life
constexpr std::int32_t BSP2_VERSION = 0x32505342;   // "BSP2" read little-endian
constexpr std::int32_t BSP2RMQ_VERSION = 0x42535032; // "2PSB" read little-endian
constexpr int HEADER_LUMPS = 15;
constexpr int LUMP_TEXTURES = 2;
constexpr std::int32_t MIPTEX_MISSING = -1;
constexpr std::uint32_t PAK_SIGNATURE = 0x4B434150; // "PACK" read little-endian

constexpr std::size_t LUMP_SIZE = 8;
constexpr std::size_t DHEADER_SIZE = 4 + HEADER_LUMPS * LUMP_SIZE;
constexpr std::size_t NUMMIPTEX_SIZE = 4;
constexpr std::size_t DATAOFS_SIZE = 4;
constexpr std::size_t MIPTEX_SIZE = 40;
constexpr std::size_t MIPTEX_NAME_SIZE = 16;
constexpr std::size_t PACKHEADER_SIZE = 12;
constexpr std::size_t PACKFILE_SIZE = 64;
constexpr std::size_t PACKFILE_NAME_SIZE = 56;

// ---- records ---------------------------------------------------------------

// One entry of a map's lump directory.
struct lump_t {
	std::int32_t fileofs;
	std::int32_t filelen;
};

// The map header, at the map's first byte.
struct dheader_t {
	std::int32_t version;
	lump_t lumps[HEADER_LUMPS];
};

// Head of the texture lump. On disk dataofs has nummiptex entries; the
// read phase reads the raw block and takes entries with miptex_dataofs().
struct dmiptexlump_t {
	std::int32_t nummiptex;
	std::int32_t dataofs[1];
};

// A texture header.
typedef struct miptex_s {
	char name[MIPTEX_NAME_SIZE];
	std::uint32_t width;
	std::uint32_t height;
	std::uint32_t offsets[4];
} miptex_t;

// The package header, at the package's first byte.
struct packheader_t {
	char id[4];
	std::int32_t dirofs;
	std::int32_t dirlen;
};

// One package directory entry.
struct packfile_t {
	char name[PACKFILE_NAME_SIZE];
	std::int32_t filepos;
	std::int32_t filelen;
};

static_assert(sizeof(lump_t) == LUMP_SIZE);
static_assert(sizeof(dheader_t) == DHEADER_SIZE && DHEADER_SIZE == 124);
static_assert(sizeof(dmiptexlump_t) == 8);
static_assert(sizeof(miptex_t) == MIPTEX_SIZE);
static_assert(sizeof(packheader_t) == PACKHEADER_SIZE);
static_assert(sizeof(packfile_t) == PACKFILE_SIZE);

// ---- decoding and encoding -------------------------------------------------

inline void decode_lump(const unsigned char* p, lump_t& l)
{
	l.fileofs = load_le32s(p);
	l.filelen = load_le32s(p + 4);
}

inline void decode_dheader(const unsigned char* p, dheader_t& h)
{
	h.version = load_le32s(p);
	for (int i = 0; i < HEADER_LUMPS; i++)
		decode_lump(p + 4 + static_cast<std::size_t>(i) * LUMP_SIZE, h.lumps[i]);
}

inline void encode_dheader(const dheader_t& h, unsigned char* p)
{
	store_le32s(p, h.version);
	for (int i = 0; i < HEADER_LUMPS; i++) {
		unsigned char* q = p + 4 + static_cast<std::size_t>(i) * LUMP_SIZE;
		store_le32s(q, h.lumps[i].fileofs);
		store_le32s(q + 4, h.lumps[i].filelen);
	}
}

// Entry i of the dataofs array of a raw texture-lump head (count first).
inline std::int32_t miptex_dataofs(const unsigned char* lumphead, std::size_t i)
{
	return load_le32s(lumphead + NUMMIPTEX_SIZE + i * DATAOFS_SIZE);
}

inline void decode_miptex(const unsigned char* p, miptex_t& m)
{
	std::memcpy(m.name, p, MIPTEX_NAME_SIZE);
	m.width = load_le32(p + 16);
	m.height = load_le32(p + 20);
	for (std::size_t i = 0; i < 4; i++)
		m.offsets[i] = load_le32(p + 24 + 4 * i);
}

inline void encode_miptex(const miptex_t& m, unsigned char* p)
{
	std::memcpy(p, m.name, MIPTEX_NAME_SIZE);
	store_le32(p + 16, m.width);
	store_le32(p + 20, m.height);
	for (std::size_t i = 0; i < 4; i++)
		store_le32(p + 24 + 4 * i, m.offsets[i]);
}

inline void decode_packheader(const unsigned char* p, packheader_t& h)
{
	std::memcpy(h.id, p, 4);
	h.dirofs = load_le32s(p + 4);
	h.dirlen = load_le32s(p + 8);
}

inline void encode_packheader(const packheader_t& h, unsigned char* p)
{
	std::memcpy(p, h.id, 4);
	store_le32s(p + 4, h.dirofs);
	store_le32s(p + 8, h.dirlen);
}

inline void decode_packfile(const unsigned char* p, packfile_t& e)
{
	std::memcpy(e.name, p, PACKFILE_NAME_SIZE);
	e.filepos = load_le32s(p + 56);
	e.filelen = load_le32s(p + 60);
}

inline void encode_packfile(const packfile_t& e, unsigned char* p)
{
	std::memcpy(p, e.name, PACKFILE_NAME_SIZE);
	store_le32s(p + 56, e.filepos);
	store_le32s(p + 60, e.filelen);
}

// Length of a name in a fixed field: up to its first zero byte, or the
// whole field when it holds none. Never reads past the field.
inline std::size_t field_name_length(const char* field, std::size_t size)
{
	const void* zero = std::memchr(field, 0, size);
	return zero ? static_cast<std::size_t>(static_cast<const char*>(zero) - field) : size;
}

#endif
