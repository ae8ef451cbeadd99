// End-to-end tests of mipwash: fixtures built in memory, the built program
// run on them, exact output, exit status and file bytes compared.
//
// The expected bytes of a file after a run are computed from the fixture by
// a model of the cleaner kept here on purpose apart from the program's code:
// every header that is rewritten is taken as it was before the run, its
// 16-byte name padded, and put back at its own position; no other byte of
// the file changes.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <sys/stat.h>
#include <vector>
#ifndef _WIN32
#include <sys/resource.h>
#endif

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "realdata.h"

namespace {

using fixture::bytes;
using positions = std::vector<std::int64_t>;

// ---- expected text ----------------------------------------------------------

const std::string& usage = listing::mipwash_usage;
const std::string& prompt = listing::mipwash_prompt;

namespace msg {
const std::string not_found = "Warning: file not found\n";
const std::string denied = "Warning: can not access file - write protected or a directory?\n";
const std::string format_none =
	"Error: fileformat #0 can not be processed, please contact the author\n";
const std::string signature_read = "Error: couldn't read fileformat header\n";
const std::string mismatch =
	"Error: mismatch of extension and fileformat (something has changed during run)\n";
const std::string pack_header = "Error: couldn't read pack header\n";
const std::string directory_alloc = "Error: couldn't allocate memory for directory structure\n";
const std::string pack_directory = "Error: couldn't read pack directory\n";
const std::string bsp_header = "\n- Error: couldn't read bsp header\n";
const std::string bsp_version = "\n- Error: unknown BSP version\n";
const std::string texture_count = "\n- Error: couldn't read number of textures\n";
const std::string offsets_alloc = "\n- Error: couldn't allocate memory for texture offsets\n";
const std::string offsets_read = "\n- Error: couldn't read texture offsets\n";
const std::string headers_alloc = "\n- Error: couldn't allocate memory for texture headers\n";
const std::string headers_read = "\n- Error: couldn't read texture headers\n";
const std::string write_failed = "- Error: couldn't write texture header\n";
} // namespace msg

std::string processing(const std::string& path)
{
	return "*** Processing \"" + path + "\"\n";
}

std::string count_line(long n)
{
	return "(" + std::to_string(n) + " textures)\n";
}

std::string found(const std::string& name)
{
	return "Found map \"" + name + "\" ";
}

// ---- the model of a cleaned file --------------------------------------------

void pad16(unsigned char* name)
{
	bool zero = false;
	for (int i = 0; i < 16; i++) {
		zero = zero || name[i] == 0;
		if (zero)
			name[i] = 0;
	}
	name[15] = 0;
}

// The file after the headers at `written` (absolute positions, in the order
// the cleaner writes them) were read from `original` and written back padded.
bytes washed(const bytes& original, const positions& written)
{
	bytes out = original;
	for (std::int64_t pos : written) {
		const auto at = static_cast<std::size_t>(pos);
		unsigned char header[40];
		std::memcpy(header, original.data() + at, sizeof header);
		pad16(header);
		std::memcpy(out.data() + at, header, sizeof header);
	}
	return out;
}

// Absolute positions of the present texture headers of a map at `base`.
positions present(const fixture::map& m, std::int64_t base = 0)
{
	positions p;
	for (std::int64_t h : m.header_pos)
		if (h >= 0)
			p.push_back(base + h);
	return p;
}

positions operator+(positions a, const positions& b)
{
	a.insert(a.end(), b.begin(), b.end());
	return a;
}

// "" when equal, else where and how the two differ.
std::string difference(const bytes& got, const bytes& want)
{
	if (got.size() != want.size())
		return "size " + std::to_string(got.size()) + ", expected " + std::to_string(want.size());
	for (std::size_t i = 0; i < got.size(); i++)
		if (got[i] != want[i])
			return "byte " + std::to_string(i) + " is " + std::to_string(got[i]) + ", expected " +
			       std::to_string(want[i]);
	return "";
}

// The file after a run: its size kept, every byte outside the name fields of
// the rewritten headers unchanged, and the whole equal to the model.
void expect_file(const std::string& path, const bytes& before, const positions& written)
{
	const bytes after = fixture::read_file(path);
	ASSERT_EQ(after.size(), before.size());
	for (std::size_t i = 0; i < after.size(); i++) {
		if (after[i] == before[i])
			continue;
		const bool in_name = std::any_of(written.begin(), written.end(), [&](std::int64_t p) {
			return static_cast<std::int64_t>(i) >= p && static_cast<std::int64_t>(i) < p + 16;
		});
		if (!in_name) {
			ADD_FAILURE() << "byte " << i << " changed outside every rewritten name";
			break;
		}
	}
	EXPECT_EQ(difference(after, washed(before, written)), "");
}

// ---- fixtures ---------------------------------------------------------------

std::string raw(const char* s, std::size_t n)
{
	return std::string(s, n);
}

// Textures of every kind the cleaner meets: a stale tail after the name,
// missing entries, 16 bytes without zero, a first byte zero, an already
// clean name.
std::vector<fixture::texture> dirty_textures(std::uint32_t salt = 0)
{
	return {
		{raw("stone\0rs\\Michel\0", 16), 64 + salt, 32, false, 40},
		{"gone", 1, 1, true, 0},
		{"abcdefghijklmnop", 16, 0xFFFFFFFF, false, 0},
		{raw("\0ld_name_here!!!", 16), 128, 128 + salt, false, 24},
		{"clean", 8, 8, false, 0},
		{"gone", 1, 1, true, 0},
		{raw("+0button\0\xff\xfe\x01zzz\x7f", 16), 0, 0, false, 12},
	};
}
constexpr long dirty_present = 5;

fixture::map dirty_map(std::uint32_t salt = 0, const fixture::map_options& opt = {})
{
	return fixture::make_map(dirty_textures(salt), opt);
}

// Patch a little-endian field of a fixture.
void put(bytes& b, std::int64_t pos, std::uint32_t v)
{
	fixture::put_le32(b, static_cast<std::size_t>(pos), v);
}

std::uint32_t u32(std::int64_t v)
{
	return static_cast<std::uint32_t>(v);
}

bytes text(const std::string& s)
{
	return bytes(s.begin(), s.end());
}

// The first n bytes of b.
bytes prefix(const bytes& b, std::size_t n)
{
	return bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(n));
}

// ---- running ----------------------------------------------------------------

harness::result wash(const std::vector<std::string>& args, const std::string& input,
                     harness::run_options opt = {})
{
	opt.input = input;
	return harness::run(MIPWASH_PATH, args, opt);
}

// One run on one file of a scratch folder, answered with `input`.
struct wash_case {
	std::string label;
	std::string filename;
	bytes file;
	std::string tail;     // expected output after the "*** Processing" line
	int status = 0;
	positions written;    // headers rewritten, absolute, in write order
};

void check(const wash_case& c, const std::string& input = "y\n")
{
	SCOPED_TRACE(c.label);
	harness::scratch_dir dir;
	const std::string path = dir.path(c.filename);
	fixture::write_file(path, c.file);
	const auto r = wash({path}, input);
	EXPECT_EQ(r.out, prompt + processing(path) + c.tail);
	EXPECT_EQ(r.status, c.status);
	expect_file(path, c.file, c.written);
}

// A run whose standard input is a regular file, so that how much of it the
// child consumed can be told afterwards.
harness::result run_measured(const harness::scratch_dir& dir, const std::vector<std::string>& args,
                             const std::string& input)
{
	const std::string in_path = dir.path("stdin.txt");
	fixture::write_file(in_path, text(input));
	harness::run_options opt;
	opt.stdin_path = in_path;
	return harness::run(MIPWASH_PATH, args, opt);
}

// Whether this machine grants a request for 4 GiB of untouched memory, as
// far as can be told beforehand: true or false when certain, empty when the
// kernel's commit limit decides.
std::optional<bool> grants_4gib()
{
#ifndef _WIN32
	rlimit as{};
	if (getrlimit(RLIMIT_AS, &as) == 0 && as.rlim_cur != RLIM_INFINITY)
		return std::nullopt;
#endif
	std::FILE* f = std::fopen("/proc/sys/vm/overcommit_memory", "r");
	int mode = -1;
	if (f) {
		if (std::fscanf(f, "%d", &mode) != 1)
			mode = -1;
		std::fclose(f);
	}
	if (mode == 1)
		return true;
	if (mode != 0)
		return std::nullopt;
	// The heuristic refuses only a request larger than memory and swap.
	long long total_kib = 0;
	if ((f = std::fopen("/proc/meminfo", "r"))) {
		char key[64];
		long long kib = 0;
		while (std::fscanf(f, "%63s %lld kB", key, &kib) == 2)
			if (!std::strcmp(key, "MemTotal:") || !std::strcmp(key, "SwapTotal:"))
				total_kib += kib;
		std::fclose(f);
	}
	if (total_kib > 8LL * 1024 * 1024)
		return true;
	return std::nullopt;
}

// The child stayed far below the memory its request asked for, where the
// system tells the child's peak memory and no sanitizer adds its own.
void expect_small(const harness::result& r)
{
	if (r.max_rss_kib < 0) {
		testing::Test::RecordProperty("peak_memory", "not measured on this system");
		return;
	}
	if (harness::sanitized_build) {
		testing::Test::RecordProperty("peak_memory", "AddressSanitizer's bookkeeping of a large "
		                                             "buffer outweighs the bound");
		return;
	}
	EXPECT_GT(r.max_rss_kib, 0);
	EXPECT_LT(r.max_rss_kib, 64 * 1024);
}

// Expects `out` to be `head` followed by the message for a granted request
// of `request` bytes (the read that follows comes up short) or for a refused
// one: refused for certain where the host cannot hold such a buffer at all.
void expect_big_request(const std::string& out, const std::string& head, std::uint64_t request,
                        const std::string& granted, const std::string& refused)
{
	const auto grants = harness::host_can_grant(request) ? grants_4gib() : std::optional(false);
	if (grants)
		EXPECT_EQ(out, head + (*grants ? granted : refused));
	else
		EXPECT_TRUE(out == head + granted || out == head + refused) << out;
}

// ---- the command line and the answer ----------------------------------------

TEST(MipwashFrontEnd, WrongArgumentCountShowsUsageAndReadsNoInput)
{
	harness::scratch_dir dir;
	const std::string map = dir.path("e1m1.bsp");
	const auto m = dirty_map();
	fixture::write_file(map, m.data);
	const std::vector<std::vector<std::string>> cases = {
		{}, {map, map}, {map, "y"}, {"a", "b", "c"}, {"", ""},
	};
	for (const auto& args : cases) {
		SCOPED_TRACE(testing::PrintToString(args));
		const auto r = run_measured(dir, args, "y\ny\n");
		EXPECT_EQ(r.out, usage);
		EXPECT_EQ(r.status, 2);
		EXPECT_EQ(r.input_consumed, 0) << "standard input was read";
	}
	expect_file(map, m.data, {});

	// The same measure on a run that asks: there the answer is read.
	const auto asked = run_measured(dir, {map}, "n\n");
	EXPECT_EQ(asked.out, prompt);
	EXPECT_EQ(asked.status, 0);
	EXPECT_GT(asked.input_consumed, 0);
}

TEST(MipwashFrontEnd, Answers)
{
	struct answer {
		std::string input;
		bool yes;
		bool end_of_input; // no Y or N before the end: a line end follows the prompt
	} answers[] = {
		{"y\n", true, false},       {"Y\n", true, false},       {"yes\n", true, false},
		{" y\n", true, false},      {"ok\ny\n", true, false},   {"\n\n\tY", true, false},
		{"maybe\n", true, false},   {"yn\n", true, false},      {"\xe9\xffy\n", true, false},
		{"y", true, false},         {"n\n", false, false},      {"N\n", false, false},
		{"no\n", false, false},     {"any\n", false, false},    {"ok\nno\ny\n", false, false},
		{"ny\n", false, false},     {"", false, true},          {"ok\n", false, true},
		{"\x04\n", false, true},    {"\n\n\n", false, true},    {"\xd9\xce\n", false, true},
	};
	for (const auto& a : answers) {
		SCOPED_TRACE(testing::PrintToString(a.input));
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		const auto m = dirty_map();
		fixture::write_file(path, m.data);
		const auto r = wash({path}, a.input);
		if (a.yes) {
			EXPECT_EQ(r.out, prompt + processing(path) + count_line(dirty_present));
			expect_file(path, m.data, present(m));
		} else {
			EXPECT_EQ(r.out, prompt + (a.end_of_input ? "\n" : ""));
			expect_file(path, m.data, {});
		}
		EXPECT_EQ(r.status, 0);
	}
}

// ---- opening ----------------------------------------------------------------

// A name that cannot be opened gives its warning after a yes and nothing
// after a no, with status 0 both times.
void expect_open_warning(const std::string& path, const std::string& warning)
{
	auto r = wash({path}, "y\n");
	EXPECT_EQ(r.out, prompt + processing(path) + warning);
	EXPECT_EQ(r.status, 0);
	r = wash({path}, "n\n");
	EXPECT_EQ(r.out, prompt);
	EXPECT_EQ(r.status, 0);
}

TEST(MipwashOpen, MissingFileWhateverTheExtension)
{
	harness::scratch_dir dir;
	for (const std::string name : {"absent.bsp", "absent.pak", "absent.txt", "absent",
	                               "nodir/absent.bsp", "absent.BSP"}) {
		SCOPED_TRACE(name);
		expect_open_warning(dir.path(name), msg::not_found);
	}
	// A file standing where a folder of the path should be.
	fixture::write_file(dir.path("file.bsp"), dirty_map().data);
	const std::string inside = dir.path("file.bsp/e1m1.bsp");
	auto r = wash({inside}, "y\n");
	EXPECT_EQ(r.out, prompt + processing(inside) + msg::not_found);
	EXPECT_EQ(r.status, 0);

	r = wash({""}, "y\n");
	EXPECT_EQ(r.out, prompt + processing("") + msg::not_found);
	EXPECT_EQ(r.status, 0);
}

TEST(MipwashOpen, DirectoryIsDenied)
{
	harness::scratch_dir dir;
	for (const std::string name : {"maps.bsp", "pak0.pak", "folder"}) {
		SCOPED_TRACE(name);
		const std::string path = dir.path(name);
		std::filesystem::create_directory(path);
		expect_open_warning(path, msg::denied);
	}
}

TEST(MipwashOpen, WriteProtectedFileIsDenied)
{
#ifdef _WIN32
	GTEST_SKIP() << "the read-only attribute of Windows has a test of its own, "
	                "WindowsOpen.ReadOnlyFileIsDeniedToTheCleanerOnly";
#else
	harness::scratch_dir dir;
	harness::run_options opt;
	std::string program = MIPWASH_PATH;
	if (harness::is_root()) {
		// Root may write anything: run as a user without that right, from a
		// copy of the program in the scratch folder that every user can reach.
		const auto uid = harness::unprivileged_uid();
		if (!uid)
			GTEST_SKIP() << "no unprivileged user to run as";
		opt.run_as_uid = *uid;
		program = dir.path("mipwash");
		std::filesystem::copy_file(MIPWASH_PATH, program);
		std::filesystem::permissions(program, std::filesystem::perms::owner_all |
		                                          std::filesystem::perms::group_exec |
		                                          std::filesystem::perms::others_exec |
		                                          std::filesystem::perms::group_read |
		                                          std::filesystem::perms::others_read);
	}
	const auto m = dirty_map();
	const auto p = fixture::make_pak({{"maps/e1m1.bsp", m.data}});
	const std::string map = dir.path("e1m1.bsp");
	const std::string pak = dir.path("pak0.pak");
	const std::string writable = dir.path("writable.bsp");
	for (const auto& [path, data] : {std::pair{map, m.data}, std::pair{pak, p.data},
	                                 std::pair{writable, m.data}}) {
		fixture::write_file(path, data);
		chmod(path.c_str(), path == writable ? 0666 : 0444);
	}

	opt.input = "y\n";
	for (const auto& [path, data] : {std::pair{map, m.data}, std::pair{pak, p.data}}) {
		SCOPED_TRACE(path);
		const auto r = harness::run(program, {path}, opt);
		if (r.status == 127)
			GTEST_SKIP() << "the program cannot be started as the unprivileged user";
		EXPECT_EQ(r.out, prompt + processing(path) + msg::denied);
		EXPECT_EQ(r.status, 0);
		expect_file(path, data, {});
	}
	// The same user may clean a file that it may write.
	const auto r = harness::run(program, {writable}, opt);
	EXPECT_EQ(r.out, prompt + processing(writable) + count_line(dirty_present));
	EXPECT_EQ(r.status, 0);
	expect_file(writable, m.data, present(m));
#endif
}

// A lease that another process holds on the file (file servers take them)
// refuses the cleaner's open for writing, which does not wait for it: that
// is refused access, not a missing file. Once the lease is gone the same
// file is cleaned.
TEST(MipwashOpen, FileUnderALeaseIsDenied)
{
	const auto m = dirty_map();
	for (const bool write_lease : {false, true}) {
		SCOPED_TRACE(write_lease ? "write lease" : "read lease");
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		fixture::write_file(path, m.data);
		{
			const harness::file_lease lease(path, write_lease);
			if (!lease.refused().empty())
				GTEST_SKIP() << lease.refused();
			expect_open_warning(path, msg::denied);
		}
		expect_file(path, m.data, {});
		const auto r = wash({path}, "y\n");
		EXPECT_EQ(r.out, prompt + processing(path) + count_line(dirty_present));
		expect_file(path, m.data, present(m));
	}
}

TEST(MipwashOpen, NameOfNeitherKindIsNotProcessed)
{
	const auto m = dirty_map();
	harness::scratch_dir dir;
	std::filesystem::create_directory(dir.path("maps.old"));
	// On Windows the backslash below separates folders.
	std::filesystem::create_directory(dir.path("old.maps"));
	for (const std::string name : {"readme.txt", "noextension", "e1m1.bsp.bak", "e1m1.bsp2",
	                               "e1m1.bsp ", "maps.old/readme", "old.maps\\pak0", "pak0.pa",
	                               "e1m1."}) {
		SCOPED_TRACE(name);
		const std::string path = dir.path(name);
		fixture::write_file(path, m.data);
		const auto r = wash({path}, "y\n");
		EXPECT_EQ(r.out, prompt + processing(path) + msg::format_none);
		EXPECT_EQ(r.status, 0);
		expect_file(path, m.data, {});
	}
}

TEST(MipwashOpen, ExtensionCaseIsFolded)
{
	const auto m = dirty_map();
	const auto p = fixture::make_pak({{"MAPS/E1M1.BSP", m.data}});
	for (const std::string name : {"START.BSP", "e1m1.Bsp", ".bsp"})
		check({name, name, m.data, count_line(dirty_present), 0, present(m)});
	for (const std::string name : {"PAK0.PAK", "pak0.Pak", ".pak"})
		check({name, name, p.data, found("MAPS/E1M1.BSP") + count_line(dirty_present) + "\n", 0,
		       present(m, p.filepos[0])});
}

// ---- a lone map: every message of the map handler ---------------------------

TEST(MipwashMap, Messages)
{
	std::vector<wash_case> cases;
	const auto add = [&](std::string label, const bytes& file, std::string tail, int status,
	                     positions written = {}) {
		cases.push_back({std::move(label), "e1m1.bsp", file, std::move(tail), status,
		                 std::move(written)});
	};
	const auto m = dirty_map();
	const std::int64_t lump = m.lump_start;
	const auto size = static_cast<std::int64_t>(m.data.size());

	add("clean run", m.data, count_line(dirty_present), 0, present(m));

	for (std::size_t n : {0u, 1u, 4u, 123u}) {
		add("header of " + std::to_string(n) + " bytes", prefix(m.data, n), msg::bsp_header, 2);
	}
	// A package given the map extension: rejected by its version (or, when
	// shorter than a map header, by the header read); no signature test.
	const auto pak = fixture::make_pak({{"maps/e1m1.bsp", m.data}});
	add("package named .bsp", pak.data, msg::bsp_version, 2);
	add("short package named .bsp", fixture::make_pak({}).data, msg::bsp_header, 2);

	for (std::uint32_t version : {30u, 28u, 0u, 0x1D000000u, 0xFFFFFFE3u}) {
		auto b = m.data;
		put(b, 0, version);
		add("version " + std::to_string(version), b, msg::bsp_version, 2);
	}

	for (std::int64_t start : {size + 10, size, size - 3, std::int64_t{-1},
	                           std::int64_t{INT32_MIN}}) {
		auto b = m.data;
		put(b, 20, u32(start));
		add("lump start " + std::to_string(start), b, msg::texture_count, 2);
	}

	for (std::int64_t count : {std::int64_t{-1}, std::int64_t{-2}, std::int64_t{INT32_MIN},
	                           std::int64_t{1073741823}, std::int64_t{INT32_MAX}}) {
		auto b = m.data;
		put(b, lump, u32(count));
		add("count " + std::to_string(count), b, msg::offsets_alloc, 2);
	}
	add("count 0", fixture::make_map({}).data, msg::headers_alloc, 2);
	{
		auto b = m.data;
		put(b, lump, 1000);
		add("count beyond the file", b, msg::offsets_read, 2);
		add("offsets table cut short", prefix(m.data, static_cast<std::size_t>(lump + 4 + 4 * 2)),
		    msg::offsets_read, 2);
	}

	const auto dataofs = [&](std::size_t i) { return lump + 4 + 4 * static_cast<std::int64_t>(i); };
	const std::size_t last = m.header_pos.size() - 1;
	for (std::int64_t at : {size + 100, size, size - 39, std::int64_t{-1}}) {
		// The last entry fails, so the headers before it were read and are
		// still not written.
		auto b = m.data;
		put(b, dataofs(last), u32(at - lump));
		add("texture header at " + std::to_string(at), b, msg::headers_read, 2);
	}
	{
		// A header in the file's last 40 bytes is read whole.
		auto b = m.data;
		b.resize(b.size() + 40, 0x41);
		put(b, dataofs(0), u32(size - lump));
		positions written = present(m);
		written[0] = size;
		add("texture header in the last 40 bytes", b, count_line(dirty_present), 0, written);
	}
	{
		// -2: the header is read from two bytes before the lump start and
		// written back there, over the count and the offsets.
		auto t = fixture::make_map({{"first"}}, {29, 8, 64});
		t.data[static_cast<std::size_t>(t.lump_start - 2)] = 'A';
		t.data[static_cast<std::size_t>(t.lump_start - 1)] = 'B';
		put(t.data, t.lump_start + 4, u32(-2));
		add("entry -2", t.data, count_line(1), 0, {t.lump_start - 2});
	}
	{
		// An offset beyond the lump but inside the file: the tail's 0xEE bytes.
		auto t = fixture::make_map({{"first"}, {"second"}}, {29, 0, 80});
		const auto tsize = static_cast<std::int64_t>(t.data.size());
		put(t.data, t.lump_start + 8, u32(tsize - 40 - t.lump_start));
		add("offset into the tail", t.data, count_line(2), 0, {t.header_pos[0], tsize - 40});
	}
	{
		std::vector<fixture::texture> all_missing(4, {"x", 1, 1, true, 0});
		add("every entry missing", fixture::make_map(all_missing).data, count_line(0), 0);
		const auto one = fixture::make_map({{"gone", 1, 1, true}, {"kept"}, {"gone", 1, 1, true}});
		add("one of three present", one.data, count_line(1), 0, present(one));
	}
	{
		auto t = fixture::make_map(dirty_textures(), {29, 300, 17});
		add("lump after a gap", t.data, count_line(dirty_present), 0, present(t));
	}

	for (const auto& c : cases)
		check(c);
}

TEST(MipwashMap, PaddingChangesOnlyWhatItMust)
{
	struct pad_case {
		std::string before;
		std::vector<std::size_t> changed; // indexes of the name bytes that change
		std::string after;
	} cases[] = {
		{"abcdefghijklmnop", {15}, raw("abcdefghijklmno\0", 16)},
		{raw("\0bcdefghijklmnop", 16), {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15},
		 std::string(16, '\0')},
		{raw("clean\0\0\0\0\0\0\0\0\0\0\0", 16), {}, raw("clean\0\0\0\0\0\0\0\0\0\0\0", 16)},
		{raw("stone\0rs\\Michel\0", 16), {6, 7, 8, 9, 10, 11, 12, 13, 14},
		 raw("stone\0\0\0\0\0\0\0\0\0\0\0", 16)},
		{raw("abcdefghijklmn\0X", 16), {15}, raw("abcdefghijklmn\0\0", 16)},
		{raw("abcdefghijklmno\0", 16), {}, raw("abcdefghijklmno\0", 16)},
		{std::string(16, '\0'), {}, std::string(16, '\0')},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(testing::PrintToString(c.before));
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		const auto m = fixture::make_map({{"before"}, {c.before, 0xDEADBEEF, 7, false, 8}});
		fixture::write_file(path, m.data);
		const auto r = wash({path}, "y\n");
		EXPECT_EQ(r.out, prompt + processing(path) + count_line(2));
		EXPECT_EQ(r.status, 0);
		const bytes after = fixture::read_file(path);
		ASSERT_EQ(after.size(), m.data.size());
		const auto at = static_cast<std::size_t>(m.header_pos[1]);
		std::vector<std::size_t> changed;
		for (std::size_t i = 0; i < after.size(); i++)
			if (after[i] != m.data[i])
				changed.push_back(i - at);
		EXPECT_EQ(changed, c.changed);
		EXPECT_EQ(std::string(after.begin() + static_cast<std::ptrdiff_t>(at),
		                      after.begin() + static_cast<std::ptrdiff_t>(at + 16)),
		          c.after);
		EXPECT_EQ(fixture::get_le32(after, at + 16), 0xDEADBEEFu);
	}
}

// A count whose offset table (about 410 MiB) can be held and read, but whose
// header table would need more than 2^32 - 1 bytes. The file is sparse.
TEST(MipwashMap, HeaderTableTooLargeAfterTheOffsetsWereRead)
{
	constexpr std::int64_t count = 107374183; // 40 * count > 2^32 - 1 >= 4 * count + 4
	static_assert(40 * count > 0xFFFFFFFFLL && 4 * count + 4 <= 0xFFFFFFFFLL);
	auto m = fixture::make_map({});
	put(m.data, m.lump_start, u32(count));
	harness::scratch_dir dir;
	const std::string path = dir.path("huge.bsp");
	fixture::write_file(path, m.data);
	const auto size = static_cast<std::uintmax_t>(m.lump_start + 4 + 4 * count);
	std::filesystem::resize_file(path, size);

	const auto r = wash({path}, "y\n");
	EXPECT_EQ(r.out, prompt + processing(path) + msg::headers_alloc);
	EXPECT_EQ(r.status, 2);
	EXPECT_EQ(std::filesystem::file_size(path), size);
	std::filesystem::resize_file(path, m.data.size());
	expect_file(path, m.data, {});
}

// Counts that ask for up to 4 GiB (0x3FFFFFFE: 0xFFFFFFFC bytes): the request
// may be granted or refused by the machine, and is always refused by a 32-bit
// program, with its message; it never costs the memory itself, since nothing
// is touched beyond what was read.
TEST(MipwashMap, HugeCountsCostNoMemory)
{
	for (std::int64_t count : {std::int64_t{1073741822}, std::int64_t{536870912}}) {
		SCOPED_TRACE(count);
		harness::scratch_dir dir;
		auto m = dirty_map();
		put(m.data, m.lump_start, u32(count));
		const std::string path = dir.path("e1m1.bsp");
		fixture::write_file(path, m.data);
		const auto r = run_measured(dir, {path}, "y\n");
		expect_big_request(r.out, prompt + processing(path), 4 * static_cast<std::uint64_t>(count + 1),
		                   msg::offsets_read, msg::offsets_alloc);
		EXPECT_EQ(r.status, 2);
		expect_small(r);
		expect_file(path, m.data, {});
	}
}

// ---- packages: every message of the dispatch and the walk -------------------

TEST(MipwashPackage, DispatchMessages)
{
	std::vector<wash_case> cases;
	const auto add = [&](std::string label, const bytes& file, std::string tail, int status) {
		cases.push_back({std::move(label), "pak0.pak", file, std::move(tail), status, {}});
	};
	const auto m = dirty_map();
	const auto p = fixture::make_pak({{"maps/e1m1.bsp", m.data}});
	const auto size = static_cast<std::int64_t>(p.data.size());

	for (std::size_t n : {0u, 1u, 3u})
		add(std::to_string(n) + " bytes", prefix(p.data, n), msg::signature_read + msg::mismatch, 2);
	for (const char* id : {"KCAP", "pack", "PACX", "\0PAC", "PAK\0"}) {
		auto b = p.data;
		std::memcpy(b.data(), id, 4);
		add(std::string("signature ") + testing::PrintToString(raw(id, 4)), b, msg::mismatch, 2);
	}
	for (std::size_t n = 4; n < 12; n++)
		add(std::to_string(n) + " bytes starting with PACK", prefix(p.data, n), msg::pack_header, 2);

	add("no entries", fixture::make_pak({}).data, msg::directory_alloc, 2);
	{
		auto b = p.data;
		put(b, 8, 0);
		add("dirlen 0 with an entry", b, msg::directory_alloc, 2);
	}
	for (std::int64_t dirofs : {size + 1000, size, size - 63, std::int64_t{-1},
	                            std::int64_t{-64}, std::int64_t{INT32_MIN}}) {
		auto b = p.data;
		put(b, 4, u32(dirofs));
		add("dirofs " + std::to_string(dirofs), b, msg::pack_directory, 2);
	}
	{
		auto b = p.data;
		put(b, 8, 65);
		add("dirlen one byte beyond the end", b, msg::pack_directory, 2);
	}

	for (const auto& c : cases)
		check(c);
}

// A directory length with its top bit set asks for 2 to 4 GiB. The machine
// may grant the buffer (then the read comes up short) or refuse it; either
// way the process stays small.
TEST(MipwashPackage, DirectoryLengthWithTopBitSet)
{
	for (std::uint32_t dirlen : {0x80000000u, 0xFFFFFFFFu, 0x80000040u}) {
		SCOPED_TRACE(dirlen);
		harness::scratch_dir dir;
		bytes b = text("PACK");
		put(b, 4, 12);
		put(b, 8, dirlen);
		const std::string path = dir.path("pak0.pak");
		fixture::write_file(path, b);
		const auto r = run_measured(dir, {path}, "y\n");
		expect_big_request(r.out, prompt + processing(path), dirlen, msg::pack_directory,
		                   msg::directory_alloc);
		EXPECT_EQ(r.status, 2);
		expect_small(r);
		expect_file(path, b, {});
	}
}

TEST(MipwashPackage, Walk)
{
	std::vector<wash_case> cases;
	const auto add = [&](std::string label, const bytes& file, std::string tail, int status,
	                     positions written) {
		cases.push_back({std::move(label), "pak0.pak", file, std::move(tail), status,
		                 std::move(written)});
	};
	const auto a = dirty_map(1);
	const auto b = dirty_map(2, {29, 12, 30});
	const auto c = dirty_map(3);
	const std::string map_lines = count_line(dirty_present) + "\n";

	{
		const auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"maps/b.bsp", b.data}}, 5);
		add("two maps", p.data, found("maps/a.bsp") + map_lines + found("maps/b.bsp") + map_lines, 0,
		    present(a, p.filepos[0]) + present(b, p.filepos[1]));
	}
	{
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"maps/e1m1.bsp", a.data},
		                                  {"gfx/palette.lmp", bytes(768, 7)},
		                                  {"inner.pak", inner.data},
		                                  {"maps/E1M2.BSP", b.data},
		                                  {"maps/e1m3.bsp.bak", c.data},
		                                  {"start.bsp", c.data},
		                                  {"sound/x.wav", text("RIFF")}});
		add("maps at positions 0, 3 and 5", p.data,
		    found("maps/e1m1.bsp") + map_lines + found("maps/E1M2.BSP") + map_lines +
		        found("start.bsp") + map_lines,
		    0, present(a, p.filepos[0]) + present(b, p.filepos[3]) + present(c, p.filepos[5]));
	}
	{
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"readme.txt", text("hello")},
		                                  {"pak1.pak", inner.data},
		                                  {"maps/e1m1.bsp.bak", a.data},
		                                  {raw("readme.txt\0e1m1.bsp", 19), a.data}});
		add("no map entries", p.data, "", 0, {});
	}
	{
		const auto inner = fixture::make_pak({{"maps/inner.bsp", c.data}});
		const auto p = fixture::make_pak({{"pak1.pak", inner.data}, {"maps/e1m1.bsp", a.data}});
		add("package inside passed over", p.data, found("maps/e1m1.bsp") + map_lines, 0,
		    present(a, p.filepos[1]));
	}
	{
		const std::string name56 = "maps/" + std::string(47, 'n') + ".bsp";
		ASSERT_EQ(name56.size(), 56u);
		const auto p = fixture::make_pak({{name56, a.data}});
		add("56-byte name", p.data, found(name56) + map_lines, 0, present(a, p.filepos[0]));
	}
	{
		const auto p = fixture::make_pak({{raw("maps/e1m1.bsp\0old.txt", 21), a.data}});
		add("stale bytes after an entry name", p.data, found("maps/e1m1.bsp") + map_lines, 0,
		    present(a, p.filepos[0]));
	}
	{
		auto p = fixture::make_pak({{"maps/a.bsp", a.data}});
		const bytes ghost = text(raw("maps/ghost.bsp\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0\0", 36));
		p.data.insert(p.data.end(), ghost.begin(), ghost.end());
		put(p.data, 8, 100);
		add("dirlen 100", p.data, found("maps/a.bsp") + map_lines, 0, present(a, p.filepos[0]));
	}
	{
		auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"maps/b.bsp", b.data},
		                            {"maps/c.bsp", c.data}});
		p.data.insert(p.data.end(), 8, 0x55);
		put(p.data, 8, 200);
		add("dirlen 200", p.data,
		    found("maps/a.bsp") + map_lines + found("maps/b.bsp") + map_lines +
		        found("maps/c.bsp") + map_lines,
		    0, present(a, p.filepos[0]) + present(b, p.filepos[1]) + present(c, p.filepos[2]));
	}
	{
		// A map at filepos 400 whose texture lump lies at fileofs 500: its
		// headers are at 900 plus their offsets.
		const auto t = dirty_map(4, {29, 376, 0});
		ASSERT_EQ(t.lump_start, 500);
		const auto p = fixture::make_pak({{"maps/e1m1.bsp", t.data}}, 388);
		ASSERT_EQ(p.filepos[0], 400);
		const auto first = static_cast<std::int64_t>(fixture::get_le32(t.data, 504));
		ASSERT_EQ(present(t, 400)[0], 900 + first);
		add("map at 400, lump at 500", p.data, found("maps/e1m1.bsp") + map_lines, 0,
		    present(t, 400));
	}

	for (const auto& k : cases)
		check(k);
}

// After the first error of a run no map is written any more: later maps are
// still read and report their own read errors, but print no count line.
TEST(MipwashPackage, GateAfterTheFirstError)
{
	std::vector<wash_case> cases;
	const auto a = dirty_map(1);
	const auto b = dirty_map(2);
	const auto c = dirty_map(3);
	auto bad_version = a;
	put(bad_version.data, 0, 30);
	auto bad_offset = b; // its last texture lies beyond the map's end
	put(bad_offset.data, bad_offset.lump_start + 4 * static_cast<std::int64_t>(b.header_pos.size()),
	    0x00100000);

	{
		const auto p = fixture::make_pak({{"maps/a.bsp", bad_version.data},
		                                  {"maps/b.bsp", bad_offset.data},
		                                  {"maps/c.bsp", c.data}});
		cases.push_back({"first map fails", "pak0.pak", p.data,
		                 found("maps/a.bsp") + msg::bsp_version + "\n" + found("maps/b.bsp") +
		                     msg::headers_read + "\n" + found("maps/c.bsp") + "\n",
		                 2, {}});
	}
	{
		const auto p = fixture::make_pak({{"maps/a.bsp", a.data},
		                                  {"maps/b.bsp", bad_offset.data},
		                                  {"maps/c.bsp", c.data},
		                                  {"maps/d.bsp", bad_version.data}});
		cases.push_back({"second map fails", "pak0.pak", p.data,
		                 found("maps/a.bsp") + count_line(dirty_present) + "\n" +
		                     found("maps/b.bsp") + msg::headers_read + "\n" +
		                     found("maps/c.bsp") + "\n" + found("maps/d.bsp") + msg::bsp_version +
		                     "\n",
		                 2, present(a, 12)});
	}
	for (std::int64_t filepos : {std::int64_t{1} << 30, std::int64_t{-1}, std::int64_t{INT32_MIN}}) {
		auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"maps/c.bsp", c.data}});
		put(p.data, p.dirofs + 56, u32(filepos));
		cases.push_back({"first map at " + std::to_string(filepos), "pak0.pak", p.data,
		                 found("maps/a.bsp") + msg::bsp_header + "\n" + found("maps/c.bsp") + "\n",
		                 2, {}});
	}
	{
		// Every kind of read error of a later map is still reported.
		auto count0 = fixture::make_map({});
		auto negative = c;
		put(negative.data, negative.lump_start, u32(-1));
		auto p = fixture::make_pak({{"maps/a.bsp", bad_version.data},
		                            {"maps/short.bsp", {}},
		                            {"maps/count0.bsp", count0.data},
		                            {"maps/negative.bsp", negative.data},
		                            {"maps/c.bsp", c.data}});
		// The short map's header would begin 50 bytes before the file's end.
		put(p.data, p.dirofs + 64 + 56, u32(static_cast<std::int64_t>(p.data.size()) - 50));
		cases.push_back({"later maps report their own errors", "pak0.pak", p.data,
		                 found("maps/a.bsp") + msg::bsp_version + "\n" +
		                     found("maps/short.bsp") + msg::bsp_header + "\n" +
		                     found("maps/count0.bsp") + msg::headers_alloc + "\n" +
		                     found("maps/negative.bsp") + msg::offsets_alloc + "\n" +
		                     found("maps/c.bsp") + "\n",
		                 2, {}});
	}
	for (const auto& k : cases)
		check(k);
}

TEST(MipwashPackage, CleaningTwiceEqualsCleaningOnce)
{
	const auto a = dirty_map(1);
	const auto b = dirty_map(2, {29, 40, 9});
	const auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"readme.txt", text("hi")},
	                                  {"maps/b.bsp", b.data}}, 3);
	harness::scratch_dir dir;
	const std::string path = dir.path("pak0.pak");
	fixture::write_file(path, p.data);
	const std::string expected = prompt + processing(path) + found("maps/a.bsp") +
	                             count_line(dirty_present) + "\n" + found("maps/b.bsp") +
	                             count_line(dirty_present) + "\n";
	const positions written = present(a, p.filepos[0]) + present(b, p.filepos[2]);

	auto r = wash({path}, "y\n");
	EXPECT_EQ(r.out, expected);
	EXPECT_EQ(r.status, 0);
	expect_file(path, p.data, written);
	const bytes once = fixture::read_file(path);
	EXPECT_NE(difference(once, p.data), "");

	r = wash({path}, "y\n");
	EXPECT_EQ(r.out, expected);
	EXPECT_EQ(r.status, 0);
	EXPECT_EQ(difference(fixture::read_file(path), once), "");
}

// ---- writes that the system refuses -----------------------------------------

// With a file-size limit, Linux refuses every write at or beyond the limit
// (EFBIG), even over bytes the file already has, and shortens a write that
// reaches across it. Headers wholly below the limit are rewritten. The same
// holds with SIGXFSZ at its default, as a shell with `ulimit -f` leaves it:
// the refused write must not end the process in the middle of a header.
TEST(MipwashWrite, RefusedWriteStopsTheRun)
{
	if (!harness::supports_file_size_limit())
		GTEST_SKIP() << "no file-size limit for a child on this system";
	const auto a = dirty_map(1);
	const auto b = dirty_map(2);
	const auto c = dirty_map(3);
	const auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"maps/b.bsp", b.data},
	                                  {"maps/c.bsp", c.data}});
	const positions pa = present(a, p.filepos[0]);
	const positions pb = present(b, p.filepos[1]);

	struct limit_case {
		std::string label;
		std::int64_t limit;
		positions written;
	} cases[] = {
		{"limit at the second map's first header", pb[0], pa},
		{"limit inside the second map's first name", pb[0] + 10, pa},
		{"limit inside the second map's first header", pb[0] + 30, pa},
		{"limit at the second map's second header", pb[1], pa + positions{pb[0]}},
		{"limit inside the second map's second name", pb[1] + 10, pa + positions{pb[0]}},
	};
	const auto m = dirty_map();
	const positions pm = present(m);
	for (const bool default_sigxfsz : {false, true}) {
		SCOPED_TRACE(default_sigxfsz ? "SIGXFSZ at its default" : "SIGXFSZ ignored");
		for (const auto& k : cases) {
			SCOPED_TRACE(k.label);
			ASSERT_LT(k.limit, static_cast<std::int64_t>(p.data.size()));
			harness::scratch_dir dir;
			const std::string path = dir.path("pak0.pak");
			fixture::write_file(path, p.data);
			harness::run_options opt;
			opt.file_size_limit = static_cast<std::uint64_t>(k.limit);
			opt.default_sigxfsz = default_sigxfsz;
			const auto r = wash({path}, "y\n", opt);
			EXPECT_EQ(r.out, prompt + processing(path) + found("maps/a.bsp") +
			                     count_line(dirty_present) + "\n" + found("maps/b.bsp") +
			                     count_line(dirty_present) + msg::write_failed + "\n" +
			                     found("maps/c.bsp") + "\n");
			EXPECT_EQ(r.status, 2);
			expect_file(path, p.data, k.written);
		}

		// A lone map: the first header written, the second refused.
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		fixture::write_file(path, m.data);
		harness::run_options opt;
		opt.file_size_limit = static_cast<std::uint64_t>(pm[1]);
		opt.default_sigxfsz = default_sigxfsz;
		const auto r = wash({path}, "y\n", opt);
		EXPECT_EQ(r.out, prompt + processing(path) + count_line(dirty_present) + msg::write_failed);
		EXPECT_EQ(r.status, 2);
		expect_file(path, m.data, {pm[0]});
	}
}

// ---- standard descriptors ----------------------------------------------------

// Whatever descriptors 0, 1 and 2 are at the start (closed, or on Windows
// without a handle; read-only, a directory, a full device), the file
// receives nothing but its padded headers: a descriptor left closed would be
// the file's, and the report, which outgrows the output buffer here, would be
// flushed into it. Output that cannot be written ends with status 2, and no
// standard input answers no. The lister's rows show that it is spared too.
TEST(StandardDescriptors, FileReceivesOnlyItsHeaders)
{
	const std::size_t count = 2000;
	const auto m = fixture::make_map({{raw("wall\0old", 8), 16, 16}});
	std::vector<fixture::entry> entries;
	std::string wash_report, view_report;
	for (std::size_t i = 0; i < count; i++) {
		char name[32];
		std::snprintf(name, sizeof name, "maps/m%05zu.bsp", i);
		entries.push_back({name, m.data});
		wash_report += found(name) + count_line(1) + "\n";
		view_report += found(name) + listing::count_line(1, 1) + listing::texture_line("wall", 16, 16) + "\n";
	}
	const auto p = fixture::make_pak(entries);
	positions all;
	for (std::int64_t at : p.filepos)
		all = all + present(m, at);

	harness::scratch_dir dir;
	const std::string path = dir.path("many.pak");
#ifndef _WIN32
	const std::string read_only = dir.path("out.txt");
	fixture::write_file(read_only, {});
	const std::string folder = dir.path("folder");
	std::filesystem::create_directory(folder);
#endif
	const struct {
		const char* label;
		std::vector<int> closed;
		std::string stdout_path; // empty: a pipe
		bool read_only;
	} cases[] = {
		{"0 closed", {0}, "", false},
		{"1 closed", {1}, "", false},
		{"2 closed", {2}, "", false},
		{"1 and 2 closed", {1, 2}, "", false},
		{"all closed", {0, 1, 2}, "", false},
#ifndef _WIN32
		{"1 a read-only file", {}, read_only, true},
		{"1 a directory", {}, folder, true},
		{"1 a full device", {}, "/dev/full", false},
#endif
	};
	for (const auto& c : cases) {
		const auto closed = [&c](int fd) {
			return std::find(c.closed.begin(), c.closed.end(), fd) != c.closed.end();
		};
		const bool captured = c.stdout_path.empty() && !closed(1);
		for (const bool cleaner : {true, false}) {
			SCOPED_TRACE(std::string(c.label) + (cleaner ? ", mipwash" : ", mipview"));
			fixture::write_file(path, p.data);
			harness::run_options opt;
			opt.input = "y\n";
			opt.closed = c.closed;
			if (!c.stdout_path.empty())
				opt.stdout_path = c.stdout_path;
			opt.stdout_read_only = c.read_only;
			const auto r = harness::run(cleaner ? MIPWASH_PATH : MIPVIEW_PATH, {path}, opt);

			const bool answered = !cleaner || !closed(0);
			const std::string out = !cleaner ? listing::mipview_banner + processing(path) + view_report
			                        : answered ? prompt + processing(path) + wash_report
			                                   : prompt + "\n";
			EXPECT_EQ(r.out, captured ? out : "");
			EXPECT_EQ(r.status, captured ? 0 : 2);
			expect_file(path, p.data, cleaner && answered ? all : positions{});
		}
	}
#ifndef _WIN32
	EXPECT_EQ(fixture::read_file(read_only), bytes{});
#endif
}

// ---- real maps and packages -------------------------------------------------

// Absolute positions of the present texture headers of the map at base, read
// from the file's own bytes; none when it holds no map of version 29.
positions parsed_headers(const bytes& f, std::int64_t base)
{
	const auto le = [&](std::int64_t at) {
		return static_cast<std::int32_t>(fixture::get_le32(f, static_cast<std::size_t>(at)));
	};
	if (base < 0 || base + 124 > static_cast<std::int64_t>(f.size()) || le(base) != 29)
		return {};
	const std::int64_t lump = base + le(base + 20);
	positions p;
	for (std::int32_t i = 0; i < le(lump); i++)
		if (const std::int32_t ofs = le(lump + 4 + 4 * std::int64_t{i}); ofs != -1)
			p.push_back(lump + ofs);
	return p;
}

// The same for every entry of a package whose name ends in ".bsp"; none when
// the file holds no readable package.
positions parsed_package_headers(const bytes& f)
{
	if (f.size() < 12 || std::memcmp(f.data(), "PACK", 4) != 0)
		return {};
	const auto dirofs = static_cast<std::int32_t>(fixture::get_le32(f, 4));
	const std::uint32_t dirlen = fixture::get_le32(f, 8);
	if (dirofs < 0 || dirofs + std::int64_t{dirlen} > static_cast<std::int64_t>(f.size()))
		return {};
	positions p;
	for (std::uint32_t i = 0; i < dirlen / 64; i++) {
		const auto at = static_cast<std::size_t>(dirofs) + 64 * i;
		std::string name(f.begin() + static_cast<std::ptrdiff_t>(at),
		                 f.begin() + static_cast<std::ptrdiff_t>(at + 56));
		name.resize(std::strlen(name.c_str()));
		std::transform(name.begin(), name.end(), name.begin(),
		               [](char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch + 32) : ch; });
		if (name.size() >= 4 && name.compare(name.size() - 4, 4, ".bsp") == 0)
			p = p + parsed_headers(f, static_cast<std::int32_t>(fixture::get_le32(f, at + 56)));
	}
	return p;
}

TEST(MipwashRealData, CleansRealFiles)
{
	const std::filesystem::path root = realdata_folder();
	if (!std::filesystem::is_directory(root))
		GTEST_SKIP() << "no folder of real maps at " << root;

	const auto lines = [](long n) { return count_line(n); };
	const std::string lq_maps =
		found("maps/start.bsp") + lines(22) + "\n" + found("maps/LQ_greenwood.bsp") + lines(24) +
		"\n" + found("maps/axe.bsp") + lines(2) + "\n" + found("maps/b_bh100.bsp") + lines(9) +
		"\n" + found("maps/maphacks.bsp") + lines(81) + "\n" + found("maps/lqdm10_a3.bsp") +
		lines(6) + "\n" + found("maps/25hp.bsp") + lines(5) + "\n" + found("maps/fw.bsp") +
		msg::bsp_version + "\n"; // 12 bytes, but the package goes on after them
	struct real_case {
		std::string file;
		std::string tail;
		int status;
		int dirty; // present names with bytes after their end
	} cases[] = {
		{"Ademan-LibreQuake/axe.bsp", lines(2), 0, 2},
		{"Ademan-LibreQuake/25hp.bsp", lines(5), 0, 0},
		{"Ademan-LibreQuake/b_bh100.bsp", lines(9), 0, 0},
		{"Ademan-LibreQuake/LQ_greenwood.bsp", lines(24), 0, 5},
		{"Ademan-LibreQuake/lq_nolcoz.bsp", lines(82), 0, 2},
		{"Ademan-LibreQuake/maphacks.bsp", lines(81), 0, 0},
		{"Ademan-LibreQuake/start.bsp", lines(22), 0, 0},
		{"Ademan-LibreQuake/lqdm10_a3.bsp", lines(6), 0, 0},
		{"Ademan-LibreQuake/fw.bsp", msg::bsp_header, 2, 0},
		{"Ademan-LibreQuake/librequake-maps.pak", lq_maps, 2, 7},
		{"ericwa-ericw-tools/q1_cube.bsp", lines(2), 0, 0},
		{"ericwa-ericw-tools/q1_detail_fence2.bsp", lines(3), 0, 0},
		{"joshuaskelly-vgio/quake2/test.bsp", msg::bsp_version, 2, 0},
		{"joshuaskelly-vgio/hrot/test.pak", msg::mismatch, 2, 0},
		{"TrenchBroom-TrenchBroom/cube.bsp", lines(0), 0, 0},
		{"TrenchBroom-TrenchBroom/hl.bsp", msg::bsp_version, 2, 0},
		{"TrenchBroom-TrenchBroom/invalid_version.bsp", msg::bsp_version, 2, 0},
		{"TrenchBroom-TrenchBroom/dkpak_truncated.pak", msg::pack_directory, 2, 0},
		{"Noxmore-qbsp/example-bsp2.bsp", msg::bsp_version, 2, 0},
		{"Noxmore-qbsp/example-bsp29.bsp", lines(4), 0, 0},
		{"Noxmore-qbsp/example-halflife.bsp", msg::bsp_version, 2, 0},
		{"Noxmore-qbsp/example-qbism.bsp", msg::bsp_version, 2, 0},
		{"Noxmore-qbsp/example-quake2.bsp", msg::bsp_version, 2, 0},
		{"Noxmore-qbsp/lq_e0m1.bsp", lines(0), 0, 0},
		{"shpuld-7dfps2020/test.bsp", lines(2), 0, 2},
		{"shpuld-7dfps2020/pak0.pak", "", 0, 0},
		{"PlayerLegend-cleanbase/pak2.pak", "", 0, 0},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.file);
		const auto source = root / c.file;
		ASSERT_TRUE(std::filesystem::is_regular_file(source));
		harness::scratch_dir dir;
		const std::string path = dir.path(source.filename().string());
		std::filesystem::copy_file(source, path);
		const bytes before = fixture::read_file(path);
		const positions headers = source.extension() == ".pak" ? parsed_package_headers(before)
		                                                       : parsed_headers(before, 0);

		auto r = wash({path}, "y\n");
		EXPECT_EQ(r.out, prompt + processing(path) + c.tail);
		EXPECT_EQ(r.status, c.status);
		expect_file(path, before, headers);
		const bytes once = fixture::read_file(path);
		int dirty = 0;
		for (std::int64_t pos : headers) {
			const auto h = static_cast<std::ptrdiff_t>(pos);
			dirty += !std::equal(once.begin() + h, once.begin() + h + 16, before.begin() + h);
		}
		EXPECT_EQ(dirty, c.dirty);

		r = wash({path}, "y\n");
		EXPECT_EQ(r.status, c.status);
		EXPECT_EQ(difference(fixture::read_file(path), once), "") << "a second run changed the file";
	}
}

} // namespace
