// QuakeWorld's map checksums: where a map's lumps lie, and their block
// checksums, read from the stream in bounded pieces so that memory stays
// small whatever lengths a file claims.
#include "mipcheck/checksum.h"

#include <algorithm>
#include <cstring>
#include <memory>

#include "mipcheck/md4.h"

namespace mipcheck {

namespace {

// Lumps 4, 5 and 10 count in the first checksum but not in the second.
constexpr int LUMP_VISIBILITY = 4;
constexpr int LUMP_NODES = 5;
constexpr int LUMP_LEAFS = 10;

// A multiple of MD4's 64-byte block, so full pieces are hashed straight from the buffer without
// passing through md4's pending bytes.
constexpr std::size_t PIECE_SIZE = std::size_t{64} * 1024;

bool in_checksum2(int lump)
{
	return lump != LUMP_VISIBILITY && lump != LUMP_NODES && lump != LUMP_LEAFS;
}

// Uses the hash up, because finish() feeds the padding into it; a copy for other use must be taken
// before.
std::uint32_t digest_checksum(md4& hash)
{
	unsigned char digest[md4::DIGEST_SIZE];
	hash.finish(digest);
	return block_checksum(digest);
}

// Lays the patches that fall on the bytes [at, at + n) over them; first is
// the first patch that may do so.
void apply_patches(unsigned char* bytes, std::int64_t at, std::size_t n,
                   std::vector<name_patch>::const_iterator first,
                   std::vector<name_patch>::const_iterator last)
{
	const std::int64_t end = at + static_cast<std::int64_t>(n);
	// Stopping at the first patch past the end relies on the patches being sorted by position.
	for (auto p = first; p != last && p->pos < end; ++p) {
		// A name may straddle two pieces. With at = 1000, n = 100 and a patch at 1092, bytes 1092
		// to 1099 take the name's first 8 characters; the next piece, at 1100, takes the other 8.
		const std::int64_t from = std::max(p->pos, at);
		const std::int64_t to = std::min(p->pos + static_cast<std::int64_t>(MIPTEX_NAME_SIZE), end);
		if (from < to)
			std::memcpy(bytes + (from - at), p->name + (from - p->pos),
			            static_cast<std::size_t>(to - from));
	}
}

} // namespace

std::uint32_t block_checksum(const unsigned char (&digest)[16])
{
	return load_le32(digest) ^ load_le32(digest + 4) ^ load_le32(digest + 8) ^
	       load_le32(digest + 12);
}

error check_extent(const dheader_t& header, const map_place& place, std::int64_t filesize)
{
	if (filesize < 0)
		return {error_code::size_unknown};
	std::int64_t mapsize = filesize;
	if (place.in_package) {
		mapsize = place.filelen;
		if (mapsize < static_cast<std::int64_t>(DHEADER_SIZE))
			return {error_code::short_map};
		if (static_cast<std::int64_t>(place.bspofs) + place.filelen > filesize)
			return {error_code::entry_beyond};
	}
	for (int i = 1; i < HEADER_LUMPS; i++) {
		const lump_t& l = header.lumps[i];
		if (l.filelen < 0)
			return {error_code::lump_negative, i};
		if (l.filelen == 0)
			continue;
		if (l.fileofs < 0)
			return {error_code::lump_before_map, i};
		if (static_cast<std::int64_t>(l.fileofs) + l.filelen > mapsize)
			return {error_code::lump_beyond, i};
	}
	return {};
}

error hash_lumps(stream& data, std::int64_t bspofs, const dheader_t& header,
                 const std::vector<name_patch>& patches, checksums& before, checksums* after)
{
	// Every empty lump has the block checksum of the empty message.
	static const std::uint32_t empty_block = [] {
		md4 hash;
		return digest_checksum(hash);
	}();
	// Pieces of PIECE_SIZE bytes, or of the longest lump's length when less.
	std::int64_t longest = 0;
	for (int i = 1; i < HEADER_LUMPS; i++)
		longest = std::max<std::int64_t>(longest, header.lumps[i].filelen);
	const std::size_t size =
		static_cast<std::size_t>(std::min(longest, static_cast<std::int64_t>(PIECE_SIZE)));
	std::unique_ptr<unsigned char[]> piece;
	if (size != 0)
		piece.reset(new unsigned char[size]);

	std::uint32_t sum = 0, sum2 = 0, after_sum = 0, after_sum2 = 0;
	for (int i = 1; i < HEADER_LUMPS; i++) {
		const lump_t& l = header.lumps[i];
		const std::int64_t start = bspofs + l.fileofs;
		const std::int64_t end = start + l.filelen;
		std::uint32_t block = empty_block;
		std::uint32_t after_block = empty_block;
		if (l.filelen > 0) {
			md4 hash;
			// The lump's digest after cleaning departs from the one before
			// at the first piece that a patch falls on; until then one hash
			// serves.
			md4 after_hash;
			bool departed = false;
			auto next = patches.begin();
			for (std::int64_t at = start; at < end; at += static_cast<std::int64_t>(size)) {
				const std::size_t n =
					static_cast<std::size_t>(std::min(end - at, static_cast<std::int64_t>(size)));
				if (!stream_read_at(data, at, piece.get(), n))
					return {error_code::lump_unread, i};
				bool patched = false;
				if (after) {
					while (next != patches.end() &&
					       next->pos + static_cast<std::int64_t>(MIPTEX_NAME_SIZE) <= at)
						++next;
					patched = next != patches.end() && next->pos < at + static_cast<std::int64_t>(n);
					// The state before this piece, taken before the piece
					// goes into the hash before cleaning.
					if (patched && !departed)
						after_hash = hash;
					departed = departed || patched;
				}
				hash.update(piece.get(), n);
				// The piece is read afresh for the next one, so the patches
				// go onto it in place.
				if (patched)
					apply_patches(piece.get(), at, n, next, patches.end());
				if (departed)
					after_hash.update(piece.get(), n);
			}
			block = digest_checksum(hash);
			after_block = departed ? digest_checksum(after_hash) : block;
		}
		sum ^= block;
		after_sum ^= after_block;
		if (in_checksum2(i)) {
			sum2 ^= block;
			after_sum2 ^= after_block;
		}
	}
	before = {static_cast<std::int32_t>(sum), static_cast<std::int32_t>(sum2)};
	if (after)
		*after = {static_cast<std::int32_t>(after_sum), static_cast<std::int32_t>(after_sum2)};
	return {};
}

} // namespace mipcheck
