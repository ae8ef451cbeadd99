// The MD4 message digest (RFC 1320), of which QuakeWorld's map checksums are
// made, fed in pieces of any length.
// Ours: no MD4 library reaches the static Windows build, and OpenSSL 3 keeps
// MD4 only in its legacy provider.
#ifndef MIPTOOLS_MIPCHECK_MD4_H
#define MIPTOOLS_MIPCHECK_MD4_H

#include <cstddef>
#include <cstdint>

namespace mipcheck {

class md4 {
public:
	static constexpr std::size_t DIGEST_SIZE = 16;

	// Adds n bytes to the message.
	void update(const unsigned char* data, std::size_t n);
	// The digest of the message so far; the object is then used up.
	void finish(unsigned char (&digest)[DIGEST_SIZE]);

private:
	void block(const unsigned char* p);

	std::uint32_t state_[4] = {0x67452301, 0xefcdab89, 0x98badcfe, 0x10325476};
	std::uint64_t length_ = 0; // bytes so far
	unsigned char pending_[64] = {};
};

} // namespace mipcheck

#endif
