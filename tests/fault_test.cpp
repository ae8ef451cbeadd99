// Faults that must pass through the real system calls, for what the memory
// back end of the behaviour tables cannot show: how each file back end takes
// an error number, an interrupted or short pread/pwrite (descriptor stream)
// or a short fread/fwrite and a failed seek (stdio stream), a refused close
// or open, and a refused change of the descriptor's flags; a file-size limit
// with SIGXFSZ at either action; and that every transfer on the file is one
// whole record (strace). A preloaded shim makes the calls fail, chosen by
// the position of the record that they move, never by their order.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
using fixture::raw;
using samples::operator+;
namespace msg = listing::msg;
namespace step = listing::step;
using positions = std::vector<std::int64_t>;

#if defined(MIPTOOLS_STDIO_STREAM)
constexpr bool stdio_stream = true;
#else
constexpr bool stdio_stream = false;
#endif

// A statically linked program (the cross builds) has no dynamic loader that
// could preload the shim.
#if defined(MIPTOOLS_STATIC_PROGRAMS)
constexpr bool static_programs = true;
#else
constexpr bool static_programs = false;
#endif

const std::vector<fixture::texture> textures = {{raw("stone\0rs\\Michel\0"), 64, 32, false, 8},
                                                {"gone", 1, 1, true},
                                                {raw("sky\0\x01\x02"), 128, 128}};

// What a run must print after its "*** Processing" line, exit with and leave.
struct expected {
	std::string body;
	int status = 0;
	positions written = {}; // headers rewritten, padded
};

// A file run by both tools with the faults of the shim, or by one.
struct shim_row {
	std::string name;
	std::string faults;                 // MIPTOOLS_FAULTS
	std::optional<expected> wash, view;
	bool stdio = true;                  // applies to the stdio stream
	bool descriptor = true;             // applies to the descriptor stream
	bool package = false;               // the file is package(), else lone_map()
};

fixture::map lone_map()
{
	return fixture::make_map(textures);
}

// The lone map inside a package, after a header and another entry.
fixture::package package()
{
	return fixture::make_pak({{"readme.txt", fixture::text("hi")}, {"maps/a.bsp", lone_map().data}}, 3);
}

std::ostream& operator<<(std::ostream& os, const shim_row& r)
{
	return os << r.name;
}

std::vector<shim_row> shim_rows()
{
	const fixture::map m = lone_map();
	const std::int64_t h0 = m.header_pos[0], h2 = m.header_pos[2];
	const std::int64_t lump = m.lump_start;
	const auto at = [](std::int64_t p) { return std::to_string(p); };
	const std::string listed = samples::listing_of(textures);
	const expected clean_wash{listing::wash_count(2), 0, {h0, h2}};
	const expected clean_view{listed};
	const expected read_failed_wash{listing::wash_error(step::headers_read), 2};
	const expected read_failed_view{listing::view_error(step::headers_read)};
	const expected write_failed{listing::wash_count(2) + msg::write_failed, 2, {h0}};

	std::vector<shim_row> v;
	// Errors of the transfers themselves.
	v.push_back({"ReadFails", "read@" + at(h2) + ":fail", read_failed_wash, read_failed_view});
	v.push_back({"WriteFails", "write@" + at(h2) + ":fail", write_failed, std::nullopt});
	// The descriptor stream completes an interrupted or short transfer.
	v.push_back({"ReadInterrupted", "read@0:eintr", clean_wash, clean_view, false, true});
	v.push_back({"ReadShort", "read@" + at(lump + 4) + ":short=1", clean_wash, clean_view, false, true});
	v.push_back({"WriteInterrupted", "write@" + at(h2) + ":eintr", clean_wash, std::nullopt, false, true});
	v.push_back({"WriteShort", "write@" + at(h0) + ":short=20", clean_wash, std::nullopt, false, true});
	// A header write cut short, the rest refused: its bytes are put back.
	// The stdio stream counts the short write itself as refused.
	v.push_back({"WriteCutShortIsPutBack",
	             "write@" + at(h2) + ":short=20;write@" + at(h2 + 20) + ":fail", write_failed,
	             std::nullopt, false, true});
	v.push_back({"WriteCutShortIsPutBack", "write@" + at(h2) + ":short=20", write_failed,
	             std::nullopt, true, false});
	// The stdio stream counts a short read as failed, and verifies each seek
	// by the position that it then reports.
	v.push_back({"ReadShort", "read@" + at(h2) + ":short=20", read_failed_wash, read_failed_view,
	             true, false});
	v.push_back({"SeekFails", "seek@" + at(h2), read_failed_wash, read_failed_view, true, false});
	v.push_back({"SeekToTheMapHeaderFails", "seek@0", expected{listing::wash_error(step::header), 2},
	             expected{listing::view_error(step::header)}, true, false});
	// The offset table is read from the lump start again, after the count.
	v.push_back({"SeekToTheOffsetTableFails", "seek@" + at(lump) + ":pass;seek@" + at(lump),
	             expected{listing::wash_error(step::offsets_read), 2},
	             expected{listing::view_error(step::offsets_read)}, true, false});
	// All headers are read before the first is written: the read's seek to
	// a header goes through, the write's fails.
	v.push_back({"SeekFailsBeforeAWrite", "seek@" + at(h2) + ":pass;seek@" + at(h2), write_failed,
	             std::nullopt, true, false});
	// The signature is read at 0 as well, so the package header's seek is
	// the second one to 0.
	v.push_back({"SeekToThePackageHeaderFails", "seek@0:pass;seek@0", expected{msg::pack_header, 2},
	             expected{msg::pack_header}, true, false, true});
	v.push_back({"SeekToTheDirectoryFails", "seek@" + at(package().dirofs),
	             expected{msg::pack_directory, 2}, expected{msg::pack_directory}, true, false, true});
	v.push_back({"PositionUnknown", "tell@" + at(lump), expected{listing::wash_error(step::count), 2},
	             expected{listing::view_error(step::count)}, true, false});
	// A close that the system refuses after writes is a refused write; the
	// lister writes nothing.
	v.push_back({"CloseFails", "close", expected{listing::wash_count(2) + msg::write_failed, 2, {h0, h2}},
	             clean_view});
	// Refused access (a lease held by another process refuses a non-blocking
	// open) against any other cause.
	v.push_back({"OpenRefused", "open=" + std::to_string(EACCES), expected{msg::denied},
	             expected{msg::denied}});
	v.push_back({"OpenWouldBlock", "open=" + std::to_string(EWOULDBLOCK), expected{msg::denied},
	             expected{msg::denied}});
	v.push_back({"OpenFailsOtherwise", "open=" + std::to_string(EIO), expected{msg::not_found},
	             expected{msg::not_found}});
	// The flags of a regular file's descriptor stay as they are: no matter.
	v.push_back({"FlagsRefused", "fcntl", clean_wash, clean_view});
	std::vector<shim_row> mine;
	for (shim_row& r : v)
		if (stdio_stream ? r.stdio : r.descriptor)
			mine.push_back(r);
	return mine;
}

class ShimFaults : public ::testing::TestWithParam<shim_row> {};

TEST_P(ShimFaults, Row)
{
	if (static_programs)
		GTEST_SKIP() << "the programs are linked statically here, so no shim can be preloaded";
	const shim_row& r = GetParam();
	const bytes data = r.package ? package().data : lone_map().data;
	for (const bool cleaner : {true, false}) {
		const std::optional<expected>& e = cleaner ? r.wash : r.view;
		if (!e)
			continue;
		SCOPED_TRACE(cleaner ? "mipwash" : "mipview");
		harness::scratch_dir dir;
		const std::string path = dir.path(r.package ? "p.pak" : "a.bsp");
		fixture::write_file(path, data);
		harness::run_options opt;
		opt.input = cleaner ? "y\n" : "";
		const std::string used = dir.path("used");
		opt.env = {{"LD_PRELOAD", FAULT_SHIM_PATH},
		           {"MIPTOOLS_FAULT_FILE", path},
		           {"MIPTOOLS_FAULTS", r.faults},
		           {"MIPTOOLS_FAULT_USED", used}};
		const auto got = harness::run(cleaner ? MIPWASH_PATH : MIPVIEW_PATH, {path}, opt);
		// Every fault of the row met its call: a fault that met none tests
		// nothing.
		std::vector<int> met;
		std::ifstream in(used);
		for (int n; in >> n;)
			met.push_back(n);
		std::sort(met.begin(), met.end());
		std::vector<int> all(static_cast<std::size_t>(std::count(r.faults.begin(), r.faults.end(), ';') + 1));
		for (std::size_t i = 0; i < all.size(); i++)
			all[i] = static_cast<int>(i);
		EXPECT_EQ(met, all) << "faults met, of " << r.faults;
		EXPECT_EQ(got.out, (cleaner ? listing::mipwash_prompt : listing::mipview_banner) +
		                       listing::processing(path) + e->body);
		EXPECT_EQ(got.status, e->status);
		const bytes want = reference::washed(data, cleaner ? e->written : positions{});
		EXPECT_EQ(reference::difference(fixture::read_file(path), want), "");
	}
}

INSTANTIATE_TEST_SUITE_P(SystemCalls, ShimFaults, ::testing::ValuesIn(shim_rows()),
                         [](const ::testing::TestParamInfo<shim_row>& i) { return i.param.name; });

// ---- a file-size limit ---------------------------------------------------------

// With a file-size limit, Linux refuses every write at or beyond the limit
// (EFBIG), even over bytes the file already has, and shortens a write that
// reaches across it. Headers wholly below the limit are rewritten. The same
// holds with SIGXFSZ at its default, as a shell with `ulimit -f` leaves it:
// the refused write must not end the process in the middle of a header.
TEST(FileSizeLimit, RefusedWriteStopsTheRun)
{
	if (!harness::supports_file_size_limit())
		GTEST_SKIP() << "no file-size limit for a child on this system";
	const fixture::map a = samples::dirty_map(1);
	const fixture::map b = samples::dirty_map(2);
	const fixture::map c = samples::dirty_map(3);
	const fixture::package p = fixture::make_pak(
		{{"maps/a.bsp", a.data}, {"maps/b.bsp", b.data}, {"maps/c.bsp", c.data}});
	const positions pa = samples::present(a, p.filepos[0]);
	const positions pb = samples::present(b, p.filepos[1]);
	const std::string count = listing::wash_count(samples::dirty_present);
	const std::string pak_out = listing::found("maps/a.bsp") + count + "\n" +
	                            listing::found("maps/b.bsp") + count + msg::write_failed + "\n" +
	                            listing::found("maps/c.bsp") + "\n";
	const fixture::map m = samples::dirty_map();
	const positions pm = samples::present(m);
	const struct {
		const char* label;
		std::string file;
		bytes data;
		std::int64_t limit;
		std::string body;
		positions written;
	} cases[] = {
		{"limit at the second map's first header", "pak0.pak", p.data, pb[0], pak_out, pa},
		{"limit inside the second map's first name", "pak0.pak", p.data, pb[0] + 10, pak_out, pa},
		{"limit at a lone map's second header", "e1m1.bsp", m.data, pm[1], count + msg::write_failed,
		 {pm[0]}},
	};
	for (const bool default_sigxfsz : {false, true}) {
		SCOPED_TRACE(default_sigxfsz ? "SIGXFSZ at its default" : "SIGXFSZ ignored");
		for (const auto& k : cases) {
			SCOPED_TRACE(k.label);
			harness::scratch_dir dir;
			const std::string path = dir.path(k.file);
			fixture::write_file(path, k.data);
			harness::run_options opt;
			opt.input = "y\n";
			opt.file_size_limit = static_cast<std::uint64_t>(k.limit);
			opt.default_sigxfsz = default_sigxfsz;
			const auto r = harness::run(MIPWASH_PATH, {path}, opt);
			EXPECT_EQ(r.out, listing::mipwash_prompt + listing::processing(path) + k.body);
			EXPECT_EQ(r.status, 2);
			EXPECT_EQ(reference::difference(fixture::read_file(path),
			                                reference::washed(k.data, k.written)),
			          "");
		}
	}
}

// ---- one system call per record --------------------------------------------------

using records = std::vector<std::pair<long, long>>; // (size, position)

struct transfers {
	records reads, writes; // sorted
	int other = 0;         // transfers of another kind
};

// The transfers that a program makes on the named file, as the shim traces
// them.
transfers traced(const harness::scratch_dir& dir, const std::string& program,
                 const std::string& path, const std::string& input)
{
	const std::string log = dir.path("trace");
	std::remove(log.c_str());
	harness::run_options opt;
	opt.input = input;
	opt.env = {{"LD_PRELOAD", FAULT_SHIM_PATH}, {"MIPTOOLS_FAULT_FILE", path}, {"MIPTOOLS_FAULT_TRACE", log}};
	EXPECT_EQ(harness::run(program, {path}, opt).status, 0);
	transfers t;
	std::ifstream in(log);
	for (std::string line; std::getline(in, line);) {
		const std::size_t blank = line.find(' '), at = line.find('@');
		if (line == "other" || blank == std::string::npos || at == std::string::npos) {
			t.other++;
			continue;
		}
		const std::pair<long, long> r{std::stol(line.substr(blank + 1, at - blank - 1)),
		                              std::stol(line.substr(at + 1))};
		(line.compare(0, blank, "read") == 0 ? t.reads : t.writes).push_back(r);
	}
	std::sort(t.reads.begin(), t.reads.end());
	std::sort(t.writes.begin(), t.writes.end());
	return t;
}

records sorted(records v)
{
	std::sort(v.begin(), v.end());
	return v;
}

// Each record is moved with one call of exactly its size at its position,
// and once: the map header, the count, the offset table, each present
// texture header read, and each written back; for a package also its
// signature, its header and its directory.
TEST(SystemCalls, OneTransferPerRecord)
{
	if (static_programs)
		GTEST_SKIP() << "the programs are linked statically here, so no shim can be preloaded";
	const fixture::map m = lone_map();
	const fixture::package p = package();
	const auto map_records = [&m](long base) {
		const long ls = base + static_cast<long>(m.lump_start);
		return records{{124, base}, {4, ls}, {16, ls},
		               {40, base + static_cast<long>(m.header_pos[0])},
		               {40, base + static_cast<long>(m.header_pos[2])}};
	};
	const auto header_writes = [&m](long base) {
		return records{{40, base + static_cast<long>(m.header_pos[0])},
		               {40, base + static_cast<long>(m.header_pos[2])}};
	};
	const long base = static_cast<long>(p.filepos[1]);
	records package_reads = map_records(base);
	package_reads.insert(package_reads.end(), {{4, 0}, {12, 0}, {128, static_cast<long>(p.dirofs)}});
	const struct {
		const char* name;
		bytes data;
		records reads, writes;
	} cases[] = {
		{"m.bsp", m.data, sorted(map_records(0)), sorted(header_writes(0))},
		{"p.pak", p.data, sorted(package_reads), sorted(header_writes(base))},
	};
	for (const auto& c : cases) {
		for (const bool cleaner : {false, true}) {
			SCOPED_TRACE(std::string(c.name) + (cleaner ? ", mipwash" : ", mipview"));
			harness::scratch_dir dir;
			const std::string path = dir.path(c.name);
			fixture::write_file(path, c.data);
			const transfers t =
				traced(dir, cleaner ? MIPWASH_PATH : MIPVIEW_PATH, path, cleaner ? "y\n" : "");
			EXPECT_EQ(t.reads, c.reads);
			EXPECT_EQ(t.writes, cleaner ? c.writes : records{});
			EXPECT_EQ(t.other, 0);
		}
	}
}

} // namespace
