// In-memory builders for map and package bytes. Records are written with the
// programs' own encoders, so every test that runs a program on a built file
// also checks them against the programs' decoders and the expected output.
#include "builder.h"

#include <cstring>
#include <fstream>
#include <iterator>
#include <stdexcept>

#include "common/records.h"

namespace fixture {

std::string name16(const std::string& text)
{
	// Longer text is cut, so a name of exactly 16 bytes has no zero after it.
	std::string s = text.substr(0, 16);
	s.resize(16, '\0');
	return s;
}

void put_le32(bytes& b, std::size_t pos, std::uint32_t v)
{
	// Writing past the end grows the buffer, and any gap before pos is filled with zeros; a buffer
	// that is long enough keeps its size.
	if (b.size() < pos + 4)
		b.resize(pos + 4, 0);
	for (int i = 0; i < 4; i++)
		b[pos + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_le32(const bytes& b, std::size_t pos)
{
	// Goes from the top byte down, so 1D 00 00 00 gives 29. Unlike put_le32 it never grows b: at()
	// throws std::out_of_range past the end.
	std::uint32_t v = 0;
	for (int i = 3; i >= 0; i--)
		v = v << 8 | b.at(pos + static_cast<std::size_t>(i));
	return v;
}

std::size_t mip_size(std::uint32_t width, std::uint32_t height)
{
	// A 16 by 16 texture takes 256 + 64 + 16 + 4 = 340 bytes. A side below 8 shifts to 0 at the
	// last level, which then adds nothing.
	std::size_t n = 0;
	for (unsigned k = 0; k < 4; k++)
		n += static_cast<std::size_t>(width >> k) * (height >> k);
	return n;
}

map make_map(const std::vector<texture>& textures, const map_options& opt,
             const std::vector<lump>& lumps)
{
	map m;
	// The header is only reserved here; it is encoded last, once every lump's place is known.
	m.data.assign(DHEADER_SIZE + opt.lump_gap, 0);
	const std::size_t lump = m.data.size();
	m.lump_start = static_cast<std::int64_t>(lump);

	const std::size_t n = textures.size();
	// The whole offset table is reserved before any texture is appended, so a texture's position
	// is final once it is stored.
	m.data.resize(lump + NUMMIPTEX_SIZE + DATAOFS_SIZE * n, 0);
	store_le32s(&m.data[lump], static_cast<std::int32_t>(n));
	for (std::size_t i = 0; i < n; i++) {
		const texture& t = textures[i];
		const std::size_t slot = lump + NUMMIPTEX_SIZE + DATAOFS_SIZE * i;
		if (t.missing) {
			// The -1 keeps header_pos in step with textures, so index i means the same entry in
			// both.
			store_le32s(&m.data[slot], MIPTEX_MISSING);
			m.header_pos.push_back(-1);
			continue;
		}
		const std::size_t at = m.data.size();
		// Offsets count from the lump's start, not the map's: with two textures and no gap the
		// first header is at 136, the lump at 124, and the slot holds 12.
		store_le32s(&m.data[slot], static_cast<std::int32_t>(at - lump));
		m.header_pos.push_back(static_cast<std::int64_t>(at));
		miptex_t header{};
		const std::string name = name16(t.name);
		std::memcpy(header.name, name.data(), MIPTEX_NAME_SIZE);
		header.width = t.width;
		header.height = t.height;
		if (t.mips.empty()) {
			// Without real levels the offsets split the pixel bytes into quarters: 100 bytes give
			// 40, 65, 90 and 115, and 0 bytes leave all four at the header's end.
			for (std::size_t k = 0; k < 4; k++)
				header.offsets[k] = static_cast<std::uint32_t>(MIPTEX_SIZE + t.pixel_bytes * k / 4);
		} else {
			// The offsets below come from the dimensions alone, so levels of another total size
			// would not match them.
			if (t.mips.size() != mip_size(t.width, t.height))
				throw std::invalid_argument("mip levels of " + std::to_string(t.mips.size()) +
				                            " bytes for a texture of " + std::to_string(t.width) +
				                            " x " + std::to_string(t.height));
			std::size_t level = MIPTEX_SIZE;
			for (unsigned k = 0; k < 4; k++) {
				// For 16 by 16 the levels start at 40, 296, 360 and 376.
				header.offsets[k] = static_cast<std::uint32_t>(level);
				level += static_cast<std::size_t>(t.width >> k) * (t.height >> k);
			}
		}
		// The resize comes before the address is taken, since growing the vector may move its
		// bytes.
		m.data.resize(at + MIPTEX_SIZE);
		encode_miptex(header, &m.data[at]);
		m.data.insert(m.data.end(), t.mips.begin(), t.mips.end());
		if (t.mips.empty())
			for (std::size_t k = 0; k < t.pixel_bytes; k++)
				m.data.push_back(static_cast<unsigned char>(i * 7 + k));
	}

	dheader_t header{};
	header.version = opt.version;
	for (lump_t& l : header.lumps)
		l = {static_cast<std::int32_t>(DHEADER_SIZE), 0};
	// The length is taken before the tail is added, so the tail lies outside the lump.
	header.lumps[LUMP_TEXTURES] = {static_cast<std::int32_t>(lump),
	                               static_cast<std::int32_t>(m.data.size() - lump)};
	m.data.resize(m.data.size() + opt.tail, 0xEE);
	for (const fixture::lump& l : lumps) {
		// When an index is given twice, the later lump's fields replace the earlier ones, though
		// both contents are stored.
		header.lumps[l.index] = {static_cast<std::int32_t>(m.data.size()),
		                         static_cast<std::int32_t>(l.data.size())};
		m.data.insert(m.data.end(), l.data.begin(), l.data.end());
	}
	encode_dheader(header, m.data.data());
	return m;
}

package make_pak(const std::vector<entry>& entries, std::size_t gap)
{
	package p;
	p.data.assign(PACKHEADER_SIZE, 0);
	for (const entry& e : entries) {
		// The gap goes before each entry and once more before the directory, so two entries have
		// three gaps.
		p.data.resize(p.data.size() + gap, 0xAA);
		p.filepos.push_back(static_cast<std::int64_t>(p.data.size()));
		p.data.insert(p.data.end(), e.data.begin(), e.data.end());
	}
	p.data.resize(p.data.size() + gap, 0xAA);
	p.dirofs = static_cast<std::int64_t>(p.data.size());
	p.data.resize(p.data.size() + PACKFILE_SIZE * entries.size(), 0);
	for (std::size_t i = 0; i < entries.size(); i++) {
		packfile_t file{};
		// A name of the full field length has no zero after it; a shorter one is padded by the
		// zeroed record.
		const std::string name = entries[i].name.substr(0, PACKFILE_NAME_SIZE);
		std::memcpy(file.name, name.data(), name.size());
		file.filepos = static_cast<std::int32_t>(p.filepos[i]);
		file.filelen = static_cast<std::int32_t>(entries[i].data.size());
		encode_packfile(file, &p.data[static_cast<std::size_t>(p.dirofs) + PACKFILE_SIZE * i]);
	}
	packheader_t header{{'P', 'A', 'C', 'K'}, static_cast<std::int32_t>(p.dirofs),
	                    static_cast<std::int32_t>(PACKFILE_SIZE * entries.size())};
	encode_packheader(header, p.data.data());
	return p;
}

void write_file(const std::string& path, const bytes& b)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
	// A write may sit in the stream's buffer, so its failure may show only at the flush.
	if (!f.flush())
		throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path)
{
	std::ifstream f(path, std::ios::binary);
	if (!f)
		throw std::runtime_error("cannot read " + path);
	// Stream buffer iterators take every byte as it is, where formatted reading would skip white
	// space.
	return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace fixture
