// Sizes taken from a file that ask for more memory than the file can back: a
// package directory of 2 to 4 GiB, texture counts whose offset table takes
// hundreds of megabytes or 4 GiB. Such a request may be granted (then the
// read that follows comes up short, as the file holds far less) or refused
// (then the allocation message); which one depends on the host (its
// memory, a limit of its address space), so both are right here, and
// nothing else is: no crash, no other message, the status and the file's
// bytes as always. A 32-bit host, which holds no object of 2 GiB or more,
// refuses such a request. How little memory a run costs is measured by
// memory_test, which can watch a process of its own.
#include <gtest/gtest.h>

#include <cstdint>

#include "builder.h"
#include "harness.h"
#include "inprocess.h"
#include "listing.h"
#include "samples.h"
#include "sparse_files.h"

namespace {

using fixture::bytes;
using fixture::put;
using samples::claimed_count;
using samples::claimed_directory;
using inprocess::outcome;
using inprocess::row;
namespace msg = listing::msg;
namespace step = listing::step;

// A row whose request of `request` bytes is granted or refused: `granted`
// and `refused` are the two messages of the cleaner and the lister. A host
// that cannot hold a buffer of that size at all refuses it.
row either(std::string name, std::string path, bytes data, std::uint64_t request,
           const std::string& wash_granted, const std::string& wash_refused,
           const std::string& view_granted, const std::string& view_refused)
{
	if (!harness::host_can_grant(request))
		return {.name = std::move(name), .path = std::move(path), .data = std::move(data),
		        .wash = {{wash_refused, 2}}, .view = {{view_refused}}};
	return {.name = std::move(name), .path = std::move(path), .data = std::move(data),
	        .wash = {{wash_granted, 2, {}, {}, {wash_refused}}},
	        .view = {{view_granted, 0, {}, {}, {view_refused}}}};
}

std::vector<row> rows()
{
	std::vector<row> v;
	for (const auto& [name, dirlen, size] :
	     std::initializer_list<std::tuple<const char*, std::uint32_t, std::size_t>>{
	         {"DirectoryOf2GiB", 0x80000000u, 12},
	         {"DirectoryOf4GiB", 0xFFFFFFFFu, 12},
	         {"DirectoryOf2GiBAndOneEntry", 0x80000040u, 12},
	         {"DirectoryOf512MiB", 0x20000000u, 12 + 64}})
		v.push_back(either(name, "pak0.pak", claimed_directory(dirlen, size), dirlen,
		                   msg::pack_directory, msg::directory_alloc, msg::pack_directory,
		                   msg::directory_alloc));
	for (const auto& [name, count, size] :
	     std::initializer_list<std::tuple<const char*, std::int64_t, std::size_t>>{
	         {"OffsetTableOf4GiB", 1073741822, 4096},
	         {"OffsetTableOf2GiB", 536870912, 4096},
	         {"OffsetTableOf400MB", 100000000, 4096}})
		v.push_back(either(name, "e1m1.bsp", claimed_count(count, size),
		                   4 * static_cast<std::uint64_t>(count + 1),
		                   listing::wash_error(step::offsets_read),
		                   listing::wash_error(step::offsets_alloc),
		                   listing::view_error(step::offsets_read),
		                   listing::view_error(step::offsets_alloc)));
	return v;
}

class MemoryBounds : public ::testing::TestWithParam<row> {};

TEST_P(MemoryBounds, Row)
{
	inprocess::expect_row(GetParam());
}

INSTANTIATE_TEST_SUITE_P(Requests, MemoryBounds, ::testing::ValuesIn(rows()),
                         inprocess::row_name<::testing::TestParamInfo<row>>);

// A count whose offset table (410 MiB) fits in 32 bits and is read whole,
// while its header table would need 40 * count > 2^32 - 1 bytes: refused
// without being asked for. The file is sparse, so the test holds 128 bytes
// of it. A host that cannot give the offset table refuses that instead.
TEST(MemoryBoundsSparse, OffsetTableReadThenHeaderTableOver32Bits)
{
	constexpr std::int64_t count = 107374183;
	static_assert(40 * count > 0xFFFFFFFFLL && 4 * count + 4 <= 0xFFFFFFFFLL);
	fixture::map m = fixture::make_map({});
	put(m.data, m.lump_start, count);
	sparse_files files;
	files.add("huge.bsp", m.data, m.lump_start + 4 + 4 * count);

	const auto wash = inprocess::run(inprocess::tool::mipwash, {"huge.bsp"}, files, "y\n");
	const std::string wash_head = listing::mipwash_prompt + listing::processing("huge.bsp");
	EXPECT_TRUE(wash.out == wash_head + listing::wash_error(step::headers_alloc) ||
	            wash.out == wash_head + listing::wash_error(step::offsets_alloc))
		<< wash.out;
	EXPECT_EQ(wash.status, 2);

	const auto view = inprocess::run(inprocess::tool::mipview, {"huge.bsp"}, files);
	const std::string view_head = listing::mipview_banner + listing::processing("huge.bsp");
	EXPECT_TRUE(view.out == view_head + listing::view_error(step::headers_alloc) ||
	            view.out == view_head + listing::view_error(step::offsets_alloc))
		<< view.out;
	EXPECT_EQ(view.status, 0);
}

} // namespace
