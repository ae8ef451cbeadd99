// Memory of a run, watched from outside: files of at most 1 MiB that claim
// a huge package directory or a huge texture count must not make either
// program use memory beyond what the file holds, whether the host grants the
// request (then the read that follows comes up short) or refuses it (then
// the allocation message); and under an address-space limit of its own the
// run reports the refused allocation and goes on. What the runs print for
// such sizes on any host is also the behaviour table's (MemoryBounds).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::put;
using samples::claimed_count;
using samples::claimed_directory;
namespace msg = listing::msg;
namespace step = listing::step;

constexpr long rss_limit_kib = 64 * 1024;

std::string tail_after_processing(const std::string& out)
{
	const std::size_t at = out.find("*** Processing");
	if (at == std::string::npos)
		return out;
	return out.substr(out.find('\n', at) + 1);
}

struct hostile {
	const char* label;
	const char* file_name;
	bytes data;
	std::uint64_t request; // bytes
	// The messages when the request is granted, and when it is refused.
	std::string wash_granted, wash_refused, view_granted, view_refused;
};

std::vector<hostile> hostile_files()
{
	return {
		{"directory of 0xFFFFFFFF bytes", "big.pak", claimed_directory(0xFFFFFFFF, 1 << 20),
		 0xFFFFFFFF, msg::pack_directory, msg::directory_alloc, msg::pack_directory,
		 msg::directory_alloc},
		{"directory of 0x80000000 bytes", "big.pak", claimed_directory(0x80000000, 12), 0x80000000,
		 msg::pack_directory, msg::directory_alloc, msg::pack_directory, msg::directory_alloc},
		{"count 1073741822", "big.bsp", claimed_count(1073741822, 1 << 20), 4 * 1073741823ULL,
		 listing::wash_error(step::offsets_read), listing::wash_error(step::offsets_alloc),
		 listing::view_error(step::offsets_read), listing::view_error(step::offsets_alloc)},
		{"count 536870912", "big.bsp", claimed_count(536870912, 4096), 4 * 536870913ULL,
		 listing::wash_error(step::offsets_read), listing::wash_error(step::offsets_alloc),
		 listing::view_error(step::offsets_read), listing::view_error(step::offsets_alloc)},
	};
}

// Granted or refused, the request costs no memory: nothing beyond what was
// read is touched. A host that cannot hold such a buffer at all refuses it.
// The peak is measured where the system tells it and no sanitizer adds its
// own bookkeeping of the buffer.
TEST(BoundedMemory, HostileSizesStayWithinWhatTheFileHolds)
{
	if (harness::sanitized_build)
		GTEST_SKIP() << "AddressSanitizer's own bookkeeping of a 4 GiB buffer outweighs the limit";
	for (const hostile& h : hostile_files()) {
		SCOPED_TRACE(h.label);
		harness::scratch_dir dir;
		const std::string path = dir.path(h.file_name);
		fixture::write_file(path, h.data);

		harness::run_options wash;
		wash.input = "y\n";
		const auto w = harness::run(MIPWASH_PATH, {path}, wash);
		const bool grantable = harness::host_can_grant(h.request);
		const std::string wt = tail_after_processing(w.out);
		EXPECT_TRUE((grantable && wt == h.wash_granted) || wt == h.wash_refused) << w.out;
		EXPECT_EQ(w.status, 2);
		const auto v = harness::run(MIPVIEW_PATH, {path});
		const std::string vt = tail_after_processing(v.out);
		EXPECT_TRUE((grantable && vt == h.view_granted) || vt == h.view_refused) << v.out;
		EXPECT_EQ(v.status, 0);
		for (const long kib : {w.max_rss_kib, v.max_rss_kib}) {
			if (kib < 0)
				continue; // not told here (wine)
			EXPECT_GT(kib, 0);
			EXPECT_LT(kib, rss_limit_kib);
		}
		EXPECT_EQ(fixture::read_file(path), h.data);
	}
}

// With the address space limited to 256 MiB, the requests below are refused
// on every host: the run reports its allocation message and goes on; a map
// that needs little is listed under the same limit.
TEST(BoundedMemory, RefusedAllocationIsReported)
{
	if (harness::sanitized_build)
		GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
	if (!harness::supports_address_space_limit())
		GTEST_SKIP() << "no address-space limit for a child here (Windows, or qemu-user, which "
		                "keeps the limit from the host and needs more than 256 MiB itself)";
	constexpr std::uint32_t headers_only = 10000000; // offsets 40 MB, headers 400 MB
	const struct {
		const char* label;
		const char* file_name;
		bytes data;
		std::int64_t length; // of the sparse file, when longer than data
		std::string wash, view;
	} cases[] = {
		{"directory of 4 GiB", "big.pak", claimed_directory(0xFFFFFFFF, 1 << 20), 0,
		 msg::directory_alloc, msg::directory_alloc},
		{"directory of 2 GiB", "big.pak", claimed_directory(0x80000000, 12 + 64), 0,
		 msg::directory_alloc, msg::directory_alloc},
		{"directory of 512 MiB", "big.pak", claimed_directory(0x20000000, 12 + 64), 0,
		 msg::directory_alloc, msg::directory_alloc},
		{"offset table of 4 GiB", "big.bsp", claimed_count(1073741822, 1 << 20), 0,
		 listing::wash_error(step::offsets_alloc), listing::view_error(step::offsets_alloc)},
		{"offset table of 400 MB", "big.bsp", claimed_count(100000000, 4096), 0,
		 listing::wash_error(step::offsets_alloc), listing::view_error(step::offsets_alloc)},
		{"header table of 400 MB after the offsets", "big.bsp", claimed_count(headers_only, 4096),
		 124 + 4 + 4 * std::int64_t{headers_only}, listing::wash_error(step::headers_alloc),
		 listing::view_error(step::headers_alloc)},
		{"a small map", "small.bsp", fixture::make_map({{"wall", 64, 32}}).data, 0,
		 listing::wash_count(1), listing::count_line(1, 1) + listing::texture_line("wall", 64, 32)},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.label);
		harness::scratch_dir dir;
		const std::string path = dir.path(c.file_name);
		fixture::write_file(path, c.data);
		if (c.length > 0)
			std::filesystem::resize_file(path, static_cast<std::uintmax_t>(c.length));
		harness::run_options opt;
		opt.address_space_limit = 256u << 20;
		opt.input = "y\n";
		const auto w = harness::run(MIPWASH_PATH, {path}, opt);
		EXPECT_EQ(tail_after_processing(w.out), c.wash);
		EXPECT_EQ(w.status, c.file_name == std::string("small.bsp") ? 0 : 2);
		opt.input.clear();
		const auto v = harness::run(MIPVIEW_PATH, {path}, opt);
		EXPECT_EQ(tail_after_processing(v.out), c.view);
		EXPECT_EQ(v.status, 0);
	}
}

// The checker keeps a record of every present entry of a map; under an
// address-space limit of 64 MiB, a map whose 1,000,000 entries all name one
// header with stale bytes (its tables of 44 MB fit) leaves no room for its
// change lines, and it says so and ends with status 2 instead of aborting.
TEST(BoundedMemory, CheckerReportsMemoryItCannotHave)
{
	if (harness::sanitized_build)
		GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
	if (!harness::supports_address_space_limit())
		GTEST_SKIP() << "no address-space limit for a child here (Windows, or qemu-user)";
	constexpr std::uint32_t entries = 1000000;
	fixture::map m = fixture::make_map({{fixture::name16(std::string("wall\0junk", 9))}});
	const auto lump_start = static_cast<std::ptrdiff_t>(m.lump_start);
	const auto header_at = static_cast<std::ptrdiff_t>(m.header_pos[0]);
	bytes data(m.data.begin(), m.data.begin() + lump_start);
	const std::uint32_t header = 4 + 4 * entries;
	bytes lump(header, 0);
	put(lump, 0, entries);
	for (std::uint32_t i = 0; i < entries; i++)
		put(lump, 4 + 4 * static_cast<std::int64_t>(i), header);
	lump.insert(lump.end(), m.data.begin() + header_at, m.data.begin() + header_at + 40);
	data.insert(data.end(), lump.begin(), lump.end());
	fixture::put_le32(data, fixture::lump_len_field(2), static_cast<std::uint32_t>(lump.size()));

	harness::scratch_dir dir;
	const std::string path = dir.path("many.bsp");
	fixture::write_file(path, data);
	harness::run_options opt;
	opt.address_space_limit = 64u << 20;
	const auto r = harness::run(MIPCHECK_PATH, {path}, opt);
	EXPECT_NE(r.out.find("Error: couldn't allocate memory\n"), std::string::npos) << r.out;
	EXPECT_EQ(r.status, 2);
}

} // namespace
