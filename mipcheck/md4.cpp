// MD4 as RFC 1320 gives it. Words are read and written little-endian byte by
// byte, so the digest is the same on every host.
#include "mipcheck/md4.h"

#include <cstring>

#include "common/records.h"

namespace mipcheck {

namespace {

inline std::uint32_t rotl(std::uint32_t x, int s)
{
	return (x << s) | (x >> (32 - s));
}

inline std::uint32_t f(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
	return (x & y) | (~x & z);
}

inline std::uint32_t g(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
	return (x & y) | (x & z) | (y & z);
}

inline std::uint32_t h(std::uint32_t x, std::uint32_t y, std::uint32_t z)
{
	return x ^ y ^ z;
}

} // namespace

void md4::block(const unsigned char* p)
{
	std::uint32_t x[16];
	for (std::size_t i = 0; i < 16; i++)
		x[i] = load_le32(p + 4 * i);
	std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

	// Round 1: the words in order.
	for (std::size_t i = 0; i < 16; i += 4) {
		a = rotl(a + f(b, c, d) + x[i], 3);
		d = rotl(d + f(a, b, c) + x[i + 1], 7);
		c = rotl(c + f(d, a, b) + x[i + 2], 11);
		b = rotl(b + f(c, d, a) + x[i + 3], 19);
	}
	// Round 2: the words by columns.
	constexpr std::uint32_t k2 = 0x5a827999;
	for (std::size_t i = 0; i < 4; i++) {
		a = rotl(a + g(b, c, d) + x[i] + k2, 3);
		d = rotl(d + g(a, b, c) + x[i + 4] + k2, 5);
		c = rotl(c + g(d, a, b) + x[i + 8] + k2, 9);
		b = rotl(b + g(c, d, a) + x[i + 12] + k2, 13);
	}
	// Round 3: the words in bit-reversed order of their index.
	constexpr std::uint32_t k3 = 0x6ed9eba1;
	constexpr std::size_t order[4] = {0, 2, 1, 3};
	for (std::size_t i : order) {
		a = rotl(a + h(b, c, d) + x[i] + k3, 3);
		d = rotl(d + h(a, b, c) + x[i + 8] + k3, 9);
		c = rotl(c + h(d, a, b) + x[i + 4] + k3, 11);
		b = rotl(b + h(c, d, a) + x[i + 12] + k3, 15);
	}

	state_[0] += a;
	state_[1] += b;
	state_[2] += c;
	state_[3] += d;
}

void md4::update(const unsigned char* data, std::size_t n)
{
	if (n == 0)
		return;
	std::size_t have = static_cast<std::size_t>(length_ % 64);
	length_ += n;
	if (have != 0) {
		const std::size_t take = n < 64 - have ? n : 64 - have;
		std::memcpy(pending_ + have, data, take);
		data += take;
		n -= take;
		have += take;
		if (have < 64)
			return;
		block(pending_);
	}
	for (; n >= 64; data += 64, n -= 64)
		block(data);
	if (n != 0)
		std::memcpy(pending_, data, n);
}

void md4::finish(unsigned char (&digest)[DIGEST_SIZE])
{
	// A one bit, zeros up to 56 bytes modulo 64, then the length in bits.
	const std::uint64_t bits = length_ * 8;
	unsigned char tail[72] = {0x80};
	const std::size_t have = static_cast<std::size_t>(length_ % 64);
	const std::size_t pad = (have < 56 ? 56 : 120) - have;
	for (std::size_t i = 0; i < 8; i++)
		tail[pad + i] = static_cast<unsigned char>(bits >> (8 * i));
	update(tail, pad + 8);
	for (std::size_t i = 0; i < 4; i++)
		store_le32(digest + 4 * i, state_[i]);
}

} // namespace mipcheck
