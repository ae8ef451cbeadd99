// In-memory builders for map and package bytes.
#include "builder.h"

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fixture {

std::string name16(const std::string& text)
{
	std::string s = text.substr(0, 16);
	s.resize(16, '\0');
	return s;
}

void put_le32(bytes& b, std::size_t pos, std::uint32_t v)
{
	if (b.size() < pos + 4)
		b.resize(pos + 4, 0);
	for (int i = 0; i < 4; i++)
		b[pos + static_cast<std::size_t>(i)] = static_cast<unsigned char>(v >> (8 * i));
}

std::uint32_t get_le32(const bytes& b, std::size_t pos)
{
	std::uint32_t v = 0;
	for (int i = 3; i >= 0; i--)
		v = v << 8 | b.at(pos + static_cast<std::size_t>(i));
	return v;
}

map make_map(const std::vector<texture>& textures, const map_options& opt)
{
	map m;
	m.data.assign(124 + opt.lump_gap, 0);
	put_le32(m.data, 0, static_cast<std::uint32_t>(opt.version));
	// Every lump but the textures points at the header's end with length 0.
	for (std::size_t i = 0; i < 15; i++)
		put_le32(m.data, 4 + 8 * i, 124);
	const std::size_t lump = m.data.size();
	m.lump_start = static_cast<std::int64_t>(lump);
	put_le32(m.data, 20, static_cast<std::uint32_t>(lump));

	const std::size_t n = textures.size();
	put_le32(m.data, lump, static_cast<std::uint32_t>(n));
	m.data.resize(lump + 4 + 4 * n, 0);
	for (std::size_t i = 0; i < n; i++) {
		const texture& t = textures[i];
		if (t.missing) {
			put_le32(m.data, lump + 4 + 4 * i, 0xFFFFFFFF);
			m.header_pos.push_back(-1);
			continue;
		}
		const std::size_t at = m.data.size();
		put_le32(m.data, lump + 4 + 4 * i, static_cast<std::uint32_t>(at - lump));
		m.header_pos.push_back(static_cast<std::int64_t>(at));
		std::string name = t.name.substr(0, 16);
		name.resize(16, '\0');
		m.data.insert(m.data.end(), name.begin(), name.end());
		put_le32(m.data, at + 16, t.width);
		put_le32(m.data, at + 20, t.height);
		for (std::size_t k = 0; k < 4; k++)
			put_le32(m.data, at + 24 + 4 * k,
			         static_cast<std::uint32_t>(40 + t.pixel_bytes * k / 4));
		for (std::size_t k = 0; k < t.pixel_bytes; k++)
			m.data.push_back(static_cast<unsigned char>(i * 7 + k));
	}
	put_le32(m.data, 24, static_cast<std::uint32_t>(m.data.size() - lump));
	m.data.resize(m.data.size() + opt.tail, 0xEE);
	return m;
}

package make_pak(const std::vector<entry>& entries, std::size_t gap)
{
	package p;
	p.data = {'P', 'A', 'C', 'K'};
	p.data.resize(12, 0);
	for (const entry& e : entries) {
		p.data.resize(p.data.size() + gap, 0xAA);
		p.filepos.push_back(static_cast<std::int64_t>(p.data.size()));
		p.data.insert(p.data.end(), e.data.begin(), e.data.end());
	}
	p.data.resize(p.data.size() + gap, 0xAA);
	p.dirofs = static_cast<std::int64_t>(p.data.size());
	for (std::size_t i = 0; i < entries.size(); i++) {
		std::string name = entries[i].name.substr(0, 56);
		name.resize(56, '\0');
		const std::size_t at = p.data.size();
		p.data.insert(p.data.end(), name.begin(), name.end());
		put_le32(p.data, at + 56, static_cast<std::uint32_t>(p.filepos[i]));
		put_le32(p.data, at + 60, static_cast<std::uint32_t>(entries[i].data.size()));
	}
	put_le32(p.data, 4, static_cast<std::uint32_t>(p.dirofs));
	put_le32(p.data, 8, static_cast<std::uint32_t>(64 * entries.size()));
	return p;
}

void write_file(const std::string& path, const bytes& b)
{
	std::ofstream f(path, std::ios::binary | std::ios::trunc);
	f.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
	if (!f.flush())
		throw std::runtime_error("cannot write " + path);
}

bytes read_file(const std::string& path)
{
	std::ifstream f(path, std::ios::binary);
	if (!f)
		throw std::runtime_error("cannot read " + path);
	return bytes(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
}

} // namespace fixture
