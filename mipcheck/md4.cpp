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

// One step of each round: a = (a + F(b, c, d) + word + constant) <<< s.
inline void step1(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, int s)
{
	a = rotl(a + ((b & c) | (~b & d)) + x, s);
}

inline void step2(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, int s)
{
	a = rotl(a + ((b & c) | (b & d) | (c & d)) + x + 0x5a827999, s);
}

inline void step3(std::uint32_t& a, std::uint32_t b, std::uint32_t c, std::uint32_t d,
                  std::uint32_t x, int s)
{
	a = rotl(a + (b ^ c ^ d) + x + 0x6ed9eba1, s);
}

} // namespace

// The 48 steps written out as the RFC lists them: with loops, gcc at -O2
// left the rounds rolled and hashed 14 % slower.
void md4::block(const unsigned char* p)
{
	std::uint32_t x[16];
	for (std::size_t i = 0; i < 16; i++)
		x[i] = load_le32(p + 4 * i);
	std::uint32_t a = state_[0], b = state_[1], c = state_[2], d = state_[3];

	step1(a, b, c, d, x[0], 3);
	step1(d, a, b, c, x[1], 7);
	step1(c, d, a, b, x[2], 11);
	step1(b, c, d, a, x[3], 19);
	step1(a, b, c, d, x[4], 3);
	step1(d, a, b, c, x[5], 7);
	step1(c, d, a, b, x[6], 11);
	step1(b, c, d, a, x[7], 19);
	step1(a, b, c, d, x[8], 3);
	step1(d, a, b, c, x[9], 7);
	step1(c, d, a, b, x[10], 11);
	step1(b, c, d, a, x[11], 19);
	step1(a, b, c, d, x[12], 3);
	step1(d, a, b, c, x[13], 7);
	step1(c, d, a, b, x[14], 11);
	step1(b, c, d, a, x[15], 19);

	step2(a, b, c, d, x[0], 3);
	step2(d, a, b, c, x[4], 5);
	step2(c, d, a, b, x[8], 9);
	step2(b, c, d, a, x[12], 13);
	step2(a, b, c, d, x[1], 3);
	step2(d, a, b, c, x[5], 5);
	step2(c, d, a, b, x[9], 9);
	step2(b, c, d, a, x[13], 13);
	step2(a, b, c, d, x[2], 3);
	step2(d, a, b, c, x[6], 5);
	step2(c, d, a, b, x[10], 9);
	step2(b, c, d, a, x[14], 13);
	step2(a, b, c, d, x[3], 3);
	step2(d, a, b, c, x[7], 5);
	step2(c, d, a, b, x[11], 9);
	step2(b, c, d, a, x[15], 13);

	step3(a, b, c, d, x[0], 3);
	step3(d, a, b, c, x[8], 9);
	step3(c, d, a, b, x[4], 11);
	step3(b, c, d, a, x[12], 15);
	step3(a, b, c, d, x[2], 3);
	step3(d, a, b, c, x[10], 9);
	step3(c, d, a, b, x[6], 11);
	step3(b, c, d, a, x[14], 15);
	step3(a, b, c, d, x[1], 3);
	step3(d, a, b, c, x[9], 9);
	step3(c, d, a, b, x[5], 11);
	step3(b, c, d, a, x[13], 15);
	step3(a, b, c, d, x[3], 3);
	step3(d, a, b, c, x[11], 9);
	step3(c, d, a, b, x[7], 11);
	step3(b, c, d, a, x[15], 15);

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
