// Bounded memory: files of at most 1 MiB that claim a huge package directory
// or a huge texture count must not make either program use memory beyond
// what the file holds, and an allocation that the system refuses is reported
// as the allocation error, never an abort.
#include <gtest/gtest.h>

#include <filesystem>

#include "builder.h"
#include "harness.h"

namespace {

using fixture::bytes;

constexpr std::size_t file_size = 1 << 20;
constexpr long rss_limit_kib = 64 * 1024;

bytes huge_directory()
{
	bytes b = {'P', 'A', 'C', 'K'};
	fixture::put_le32(b, 4, 12);
	fixture::put_le32(b, 8, 0xFFFFFFFF);
	b.resize(file_size, 0x5A);
	return b;
}

// A map whose texture lump claims count entries and holds as many offsets of
// 0 as fill the rest of the file.
bytes huge_count(std::uint32_t count)
{
	fixture::map m = fixture::make_map({});
	fixture::put_le32(m.data, static_cast<std::size_t>(m.lump_start), count);
	m.data.resize(file_size, 0);
	return m.data;
}

struct hostile {
	const char* label;
	const char* file_name;
	bytes data;
	const char* wash_message; // after the "*** Processing" line
	const char* view_message;
};

// The buffers of 4 GiB that the first and last file ask for are granted to
// a 64-bit program, whose read then comes up short; a 32-bit one cannot hold
// them and reports the allocation.
std::vector<hostile> hostile_files()
{
	const bool granted = harness::host_can_grant(0xFFFFFFFF);
	return {
		{"directory of 0xFFFFFFFF bytes", "big.pak", huge_directory(),
		 granted ? "Error: couldn't read pack directory\n"
		         : "Error: couldn't allocate memory for directory structure\n",
		 granted ? "Error: couldn't read pack directory\n"
		         : "Error: couldn't allocate memory for directory structure\n"},
		{"count 0x7FFFFFFF", "big.bsp", huge_count(0x7FFFFFFF),
		 "\n- Error: couldn't allocate memory for texture offsets\n",
		 "Error: couldn't allocate memory for texture offsets\n"},
		{"count 1073741822", "big.bsp", huge_count(1073741822),
		 granted ? "\n- Error: couldn't read texture offsets\n"
		         : "\n- Error: couldn't allocate memory for texture offsets\n",
		 granted ? "Error: couldn't read texture offsets\n"
		         : "Error: couldn't allocate memory for texture offsets\n"},
	};
}

std::string tail_after_processing(const std::string& out)
{
	const std::size_t at = out.find("*** Processing");
	if (at == std::string::npos)
		return out;
	return out.substr(out.find('\n', at) + 1);
}

TEST(BoundedMemory, HostileSizesStayWithinWhatTheFileHolds)
{
	if (harness::sanitized_build)
		GTEST_SKIP() << "AddressSanitizer's own bookkeeping of a 4 GiB buffer outweighs the limit";
	for (const hostile& h : hostile_files()) {
		harness::scratch_dir dir;
		const std::string path = dir.path(h.file_name);
		fixture::write_file(path, h.data);

		harness::run_options wash;
		wash.input = "y\n";
		auto w = harness::run(MIPWASH_PATH, {path}, wash);
		EXPECT_EQ(tail_after_processing(w.out), h.wash_message) << h.label;
		EXPECT_EQ(w.status, 2) << h.label;
		EXPECT_LT(w.max_rss_kib, rss_limit_kib) << h.label;
		EXPECT_GT(w.max_rss_kib, 0) << h.label;

		auto v = harness::run(MIPVIEW_PATH, {path});
		EXPECT_EQ(tail_after_processing(v.out), h.view_message) << h.label;
		EXPECT_EQ(v.status, 0) << h.label;
		EXPECT_LT(v.max_rss_kib, rss_limit_kib) << h.label;

		EXPECT_EQ(fixture::read_file(path), h.data) << h.label;
	}
}

// With the address space limited to 256 MiB, the 4 GiB buffers are refused:
// the run reports its allocation message and goes on.
TEST(BoundedMemory, RefusedAllocationIsReported)
{
	if (harness::sanitized_build)
		GTEST_SKIP() << "AddressSanitizer needs an unlimited address space";
	if (!harness::supports_address_space_limit())
		GTEST_SKIP() << "no address-space limit for a child here (qemu-user keeps the limit "
		                "from the host and needs more than 256 MiB itself)";
	struct {
		const char* label;
		const char* file_name;
		bytes data;
		const char* wash_message;
		const char* view_message;
	} cases[] = {
		{"directory", "big.pak", huge_directory(),
		 "Error: couldn't allocate memory for directory structure\n",
		 "Error: couldn't allocate memory for directory structure\n"},
		{"offset table", "big.bsp", huge_count(1073741822),
		 "\n- Error: couldn't allocate memory for texture offsets\n",
		 "Error: couldn't allocate memory for texture offsets\n"},
	};
	for (const auto& c : cases) {
		harness::scratch_dir dir;
		const std::string path = dir.path(c.file_name);
		fixture::write_file(path, c.data);
		harness::run_options opt;
		opt.address_space_limit = 256u << 20;
		opt.input = "y\n";
		auto w = harness::run(MIPWASH_PATH, {path}, opt);
		EXPECT_EQ(tail_after_processing(w.out), c.wash_message) << c.label;
		EXPECT_EQ(w.status, 2) << c.label;
		opt.input.clear();
		auto v = harness::run(MIPVIEW_PATH, {path}, opt);
		EXPECT_EQ(tail_after_processing(v.out), c.view_message) << c.label;
		EXPECT_EQ(v.status, 0) << c.label;
	}
}

// A count whose offset table fits within 32 bits while its header table does
// not: the table of 410 MiB is read whole from a sparse file, then the header
// table is refused without being asked for.
TEST(BoundedMemory, OffsetTableFitsHeaderTableDoesNot)
{
	constexpr std::uint32_t count = 107374183; // 40 * count just above 2^32 - 1
	harness::scratch_dir dir;
	const std::string path = dir.path("sparse.bsp");
	fixture::map m = fixture::make_map({});
	fixture::put_le32(m.data, static_cast<std::size_t>(m.lump_start), count);
	fixture::write_file(path, m.data);
	std::filesystem::resize_file(path, static_cast<std::uintmax_t>(m.lump_start) + 4 + 4ull * count);

	harness::run_options wash;
	wash.input = "y\n";
	auto w = harness::run(MIPWASH_PATH, {path}, wash);
	EXPECT_EQ(tail_after_processing(w.out), "\n- Error: couldn't allocate memory for texture headers\n");
	EXPECT_EQ(w.status, 2);
	auto v = harness::run(MIPVIEW_PATH, {path});
	EXPECT_EQ(tail_after_processing(v.out), "Error: couldn't allocate memory for texture headers\n");
	EXPECT_EQ(v.status, 0);
}

} // namespace
