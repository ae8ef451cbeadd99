// Injected I/O faults: every operation that either program performs on its
// file (open, descriptor flags, each record's read and write, the close; with
// the stdio stream also each seek and position query) is made to fail in turn
// by a preloaded shim, and the run's exact output, exit status and the file's
// bytes are checked against what the failing step must report. Failures of
// standard output (a full device, a closed pipe) are provoked directly, and
// so is a named pipe given as the file.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <csignal>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

#include "builder.h"
#include "common/dispatch.h"
#include "harness.h"
#include "listing.h"

namespace {

using fixture::bytes;

const std::string& wash_prompt = listing::mipwash_prompt;
const std::string& view_banner = listing::mipview_banner;

enum class step { open, flags, signature, pack_header, directory, map_read, map_write, close };

// One operation of a clean run, as the shim traces it, and what failing it means.
struct op {
	std::string trace;
	step what;
	int map = -1;            // the map it belongs to
	const char* message = ""; // the failing step's message, without prefix
};

struct map_info {
	std::string entry; // name in the package; empty for a lone map
	fixture::map m;
	std::int64_t at = 0; // position of the map's first byte in the file
};

// A file under test, its maps and the operations of a clean run.
struct subject {
	std::string file_name;
	bytes data;
	std::vector<map_info> maps;
	std::vector<op> ops;
	std::vector<std::int64_t> write_order; // header positions, in write order
};

std::string record(const char* what, std::size_t n, std::int64_t pos)
{
	return std::string(what) + " " + std::to_string(n) + "@" + std::to_string(pos);
}

// The operations of one map's handler: header, count, offset table, every
// present header; then, for the cleaner, every present header written.
void add_map_ops(subject& s, int index, bool writes)
{
	const map_info& mi = s.maps[static_cast<std::size_t>(index)];
	const std::int64_t lump = mi.at + mi.m.lump_start;
	const std::size_t n = mi.m.header_pos.size();
	s.ops.push_back({record("read", 124, mi.at), step::map_read, index, "couldn't read bsp header"});
	s.ops.push_back({record("read", 4, lump), step::map_read, index, "couldn't read number of textures"});
	s.ops.push_back({record("read", 4 * n + 4, lump), step::map_read, index, "couldn't read texture offsets"});
	for (std::int64_t h : mi.m.header_pos)
		if (h >= 0)
			s.ops.push_back({record("read", 40, mi.at + h), step::map_read, index, "couldn't read texture headers"});
	if (!writes)
		return;
	for (std::int64_t h : mi.m.header_pos)
		if (h >= 0) {
			s.ops.push_back({record("write", 40, mi.at + h), step::map_write, index, "couldn't write texture header"});
			s.write_order.push_back(mi.at + h);
		}
}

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
#define SKIP_WITHOUT_SHIM()                                                                 \
	if (static_programs)                                                                    \
	GTEST_SKIP() << "the programs are linked statically here, so no shim can be preloaded"

// Both streams set the descriptor's flags after the open; the stdio stream
// also seeks and asks for the position before every record but the
// signature.
void finish_ops(subject& s)
{
	std::vector<op> out;
	out.push_back({"open", step::open});
	out.push_back({"fcntl", step::flags});
	out.push_back({"fcntl", step::flags});
	for (const op& o : s.ops) {
		if (stdio_stream && o.what != step::signature) {
			const std::string pos = o.trace.substr(o.trace.find('@') + 1);
			out.push_back({"seek " + pos, o.what, o.map, o.message});
			out.push_back({"tell", o.what, o.map, o.message});
		}
		out.push_back(o);
	}
	out.push_back({"close", step::close});
	s.ops = out;
}

fixture::map map_a()
{
	return fixture::make_map({{std::string("stone\0rs\\Michel\0", 16), 64, 32, false, 8},
	                          {"gone", 1, 1, true},
	                          {std::string("sky\0\x01\x02", 6), 128, 128}});
}

fixture::map map_b()
{
	return fixture::make_map({{"abcdefghijklmnop", 16, 16}}, {29, 20, 5});
}

subject lone_map(bool writes)
{
	subject s;
	s.file_name = "a.bsp";
	s.maps.push_back({"", map_a(), 0});
	s.data = s.maps[0].m.data;
	add_map_ops(s, 0, writes);
	finish_ops(s);
	return s;
}

subject package(bool writes)
{
	subject s;
	s.file_name = "p.pak";
	const fixture::map a = map_a(), b = map_b();
	auto p = fixture::make_pak({{"maps/a.bsp", a.data}, {"readme.txt", {'h', 'i'}}, {"maps/b.bsp", b.data}}, 3);
	s.data = p.data;
	s.maps.push_back({"maps/a.bsp", a, p.filepos[0]});
	s.maps.push_back({"maps/b.bsp", b, p.filepos[2]});
	s.ops.push_back({record("read", 4, 0), step::signature});
	s.ops.push_back({record("read", 12, 0), step::pack_header});
	s.ops.push_back({record("read", 3 * 64, p.dirofs), step::directory});
	add_map_ops(s, 0, writes);
	add_map_ops(s, 1, writes);
	finish_ops(s);
	return s;
}

// The file after the first `written` header writes of a clean run.
bytes after_writes(const subject& s, std::size_t written)
{
	bytes b = s.data;
	for (std::size_t w = 0; w < written && w < s.write_order.size(); w++) {
		unsigned char* name = b.data() + s.write_order[w];
		const std::size_t len = strnlen(reinterpret_cast<const char*>(name), 16);
		std::memset(name + len, 0, 16 - len);
		name[15] = 0;
	}
	return b;
}

// The lister's report of map_a (0) or map_b (1).
std::string listing(std::size_t m)
{
	if (m == 0)
		return "3 texture entries with 2 textures\n"
		       "\"stone                                                   \"    64    32\n"
		       "\"sky                                                     \"   128   128\n";
	return "1 texture entries with 1 textures\n"
	       "\"abcdefghijklmnop                                        \"    16    16\n";
}

struct expectation {
	std::string out;
	int status = 0;
	std::size_t written = 0;
};

// What a run prints and leaves when operation k (of s.ops) fails; k equal to
// the number of operations means no failure.
expectation expect(const subject& s, bool cleaner, std::size_t k, int err)
{
	// A refused change of the descriptor's flags changes nothing of the run.
	if (k < s.ops.size() && s.ops[k].what == step::flags)
		k = s.ops.size();
	const op* f = k < s.ops.size() ? &s.ops[k] : nullptr;
	expectation e;
	for (std::size_t i = 0; i < k && i < s.ops.size(); i++)
		if (s.ops[i].trace.rfind("write", 0) == 0)
			e.written++;
	std::string head = (cleaner ? wash_prompt : view_banner) + "*** Processing \"%\"\n";
	if (f && f->what == step::open) {
		// A lease held by another process refuses a non-blocking open.
		const bool denied = err == EACCES || err == EWOULDBLOCK;
		e.out = head + (denied ? "Warning: can not access file - write protected or a directory?\n"
		                       : "Warning: file not found\n");
		return e;
	}
	if (f && (f->what == step::signature || f->what == step::pack_header || f->what == step::directory)) {
		if (f->what == step::signature)
			e.out = head + (cleaner ? "Error: couldn't read fileformat header\n"
			                          "Error: mismatch of extension and fileformat (something has changed during run)\n"
			                        : "Error: mismatch of extension and fileformat\n");
		else
			e.out = head + (f->what == step::pack_header ? "Error: couldn't read pack header\n"
			                                             : "Error: couldn't read pack directory\n");
		e.status = cleaner ? 2 : 0;
		return e;
	}
	e.out = head;
	bool gate_closed = false;
	for (std::size_t m = 0; m < s.maps.size(); m++) {
		const map_info& mi = s.maps[m];
		const bool here = f && f->map == static_cast<int>(m);
		if (!mi.entry.empty())
			e.out += "Found map \"" + mi.entry + "\" ";
		if (cleaner) {
			if (here && f->what == step::map_read) {
				e.out += std::string("\n- Error: ") + f->message + "\n";
				gate_closed = true;
			} else if (!gate_closed) {
				e.out += "(" + std::to_string(m == 0 ? 2 : 1) + " textures)\n";
				if (here) {
					e.out += "- Error: couldn't write texture header\n";
					gate_closed = true;
				}
			}
		} else {
			if (here)
				e.out += std::string("Error: ") + f->message + "\n";
			else
				e.out += listing(m);
		}
		if (!mi.entry.empty())
			e.out += "\n";
	}
	if (f && f->what == step::close && cleaner)
		e.out += "- Error: couldn't write texture header\n";
	if (cleaner && (gate_closed || (f && f->what == step::close)))
		e.status = 2;
	return e;
}

std::string replace_marker(std::string text, const std::string& path)
{
	const std::size_t at = text.find('%');
	if (at != std::string::npos)
		text.replace(at, 1, path);
	return text;
}

std::vector<std::string> read_lines(const std::string& path)
{
	std::ifstream f(path);
	std::vector<std::string> lines;
	for (std::string line; std::getline(f, line);)
		lines.push_back(line);
	return lines;
}

struct fault {
	std::size_t at = 0; // operation index from 0; none if beyond the run
	const char* how = "fail";
	int err = EIO;
};

harness::result run_with_fault(const std::string& program, const std::string& path, bool cleaner,
                               const fault& f, const std::string& trace = "")
{
	harness::run_options opt;
	opt.input = cleaner ? "y\n" : "";
	opt.env = {{"LD_PRELOAD", FAULT_SHIM_PATH},
	           {"MIPTOOLS_FAULT_FILE", path},
	           {"MIPTOOLS_FAULT_AT", std::to_string(f.at + 1)},
	           {"MIPTOOLS_FAULT_HOW", f.how},
	           {"MIPTOOLS_FAULT_ERRNO", std::to_string(f.err)}};
	if (!trace.empty())
		opt.env.push_back({"MIPTOOLS_FAULT_TRACE", trace});
	return harness::run(program, {path}, opt);
}

struct tool_case {
	const char* label;
	const char* program;
	bool cleaner;
	subject (*make)(bool writes);
};

const tool_case tool_cases[] = {
	{"mipwash, lone map", MIPWASH_PATH, true, lone_map},
	{"mipwash, package", MIPWASH_PATH, true, package},
	{"mipview, lone map", MIPVIEW_PATH, false, lone_map},
	{"mipview, package", MIPVIEW_PATH, false, package},
};

std::string describe(const std::vector<std::string>& lines)
{
	std::ostringstream o;
	for (const auto& l : lines)
		o << l << "\n";
	return o.str();
}

// A clean run performs exactly the expected operations, one per record.
TEST(InjectedFaults, CleanRunTracesOneCallPerRecord)
{
	SKIP_WITHOUT_SHIM();
	for (const tool_case& tc : tool_cases) {
		harness::scratch_dir dir;
		const subject s = tc.make(tc.cleaner);
		const std::string path = dir.path(s.file_name);
		fixture::write_file(path, s.data);
		const std::string trace = dir.path("trace");
		auto r = run_with_fault(tc.program, path, tc.cleaner, {s.ops.size() + 1}, trace);
		const expectation e = expect(s, tc.cleaner, s.ops.size(), EIO);
		EXPECT_EQ(r.out, replace_marker(e.out, path)) << tc.label;
		EXPECT_EQ(r.status, 0) << tc.label;
		std::vector<std::string> want;
		for (const op& o : s.ops)
			want.push_back(o.trace);
		EXPECT_EQ(read_lines(trace), want) << tc.label << "\n" << describe(read_lines(trace));
		EXPECT_EQ(fixture::read_file(path), after_writes(s, s.write_order.size())) << tc.label;
	}
}

// Each operation fails once, with an I/O error: the failing step's message,
// the exit status, and the file holds exactly the header writes made before.
TEST(InjectedFaults, EveryOperationFailsInTurn)
{
	SKIP_WITHOUT_SHIM();
	for (const tool_case& tc : tool_cases) {
		const subject s = tc.make(tc.cleaner);
		for (std::size_t k = 0; k < s.ops.size(); k++) {
			for (int err : {EIO, EACCES, EWOULDBLOCK}) {
				if (err != EIO && s.ops[k].what != step::open)
					continue;
				harness::scratch_dir dir;
				const std::string path = dir.path(s.file_name);
				fixture::write_file(path, s.data);
				auto r = run_with_fault(tc.program, path, tc.cleaner, {k, "fail", err});
				const expectation e = expect(s, tc.cleaner, k, err);
				const std::string where = std::string(tc.label) + ", failing " + s.ops[k].trace +
				                          " (operation " + std::to_string(k + 1) + ")";
				EXPECT_EQ(r.out, replace_marker(e.out, path)) << where;
				EXPECT_EQ(r.status, e.status) << where;
				EXPECT_EQ(fixture::read_file(path), after_writes(s, tc.cleaner ? e.written : 0)) << where;
			}
		}
	}
}

// An interrupted call is repeated and a partial transfer is completed, so
// neither changes anything of the run.
TEST(InjectedFaults, InterruptedAndPartialTransfersAreCompleted)
{
	SKIP_WITHOUT_SHIM();
	if (stdio_stream)
		GTEST_SKIP() << "the stdio stream leaves retries to the C library";
	for (const tool_case& tc : tool_cases) {
		const subject s = tc.make(tc.cleaner);
		for (std::size_t k = 0; k < s.ops.size(); k++) {
			const step w = s.ops[k].what;
			for (const char* how : {"eintr", "short"}) {
				if (w == step::flags || w == step::close || (w == step::open && how[0] == 's'))
					continue;
				harness::scratch_dir dir;
				const std::string path = dir.path(s.file_name);
				fixture::write_file(path, s.data);
				auto r = run_with_fault(tc.program, path, tc.cleaner, {k, how});
				const expectation e = expect(s, tc.cleaner, s.ops.size(), EIO);
				const std::string where = std::string(tc.label) + ", " + how + " at " + s.ops[k].trace;
				EXPECT_EQ(r.out, replace_marker(e.out, path)) << where;
				EXPECT_EQ(r.status, 0) << where;
				EXPECT_EQ(fixture::read_file(path), after_writes(s, s.write_order.size())) << where;
			}
		}
	}
}

// A header write that the system cuts short has changed the header's first
// bytes; when the rest is then refused, the cleaner puts the header's
// original bytes back, and when that is refused too, the file keeps what the
// system let through. Either way the run reports the write and ends with 2.
// The stdio stream does not go on after a short write itself, so there the
// put-back is the next write.
TEST(InjectedFaults, HeaderWriteCutShortIsPutBack)
{
	SKIP_WITHOUT_SHIM();
	const struct {
		const char* label;
		const char* how;
		const char* how_stdio;
		bool put_back;
	} cases[] = {
		{"cut short, then the rest refused", "short,fail", "short", true},
		{"cut short, then the rest and the put-back refused", "short,fail,fail", "short,fail", false},
	};
	for (const tool_case& tc : tool_cases) {
		if (!tc.cleaner)
			continue;
		const subject s = tc.make(true);
		for (std::size_t k = 0; k < s.ops.size(); k++) {
			if (s.ops[k].what != step::map_write || s.ops[k].trace.rfind("write", 0) != 0)
				continue;
			for (const auto& c : cases) {
				harness::scratch_dir dir;
				const std::string path = dir.path(s.file_name);
				fixture::write_file(path, s.data);
				auto r = run_with_fault(tc.program, path, true, {k, stdio_stream ? c.how_stdio : c.how});
				const expectation e = expect(s, true, k, EIO);
				const std::string where = std::string(tc.label) + ", " + c.label + " at " + s.ops[k].trace;
				EXPECT_EQ(r.out, replace_marker(e.out, path)) << where;
				EXPECT_EQ(r.status, 2) << where;
				// The half that went through: the header's first 20 bytes,
				// padded, which hold the whole name.
				bytes want = after_writes(s, e.written);
				if (!c.put_back) {
					const bytes padded = after_writes(s, e.written + 1);
					const auto at = static_cast<std::ptrdiff_t>(s.write_order[e.written]);
					std::copy(padded.begin() + at, padded.begin() + at + 20, want.begin() + at);
				}
				EXPECT_EQ(fixture::read_file(path), want) << where;
				EXPECT_EQ(want == s.data, e.written == 0 && c.put_back) << where;
			}
		}
	}
}

// ---- standard output ---------------------------------------------------------

// Many small maps, so that the cleaner's report outgrows the output buffer.
fixture::package many_maps(std::size_t count)
{
	std::vector<fixture::entry> entries;
	const fixture::map m = fixture::make_map({{std::string("wall\0old", 8), 16, 16}});
	for (std::size_t i = 0; i < count; i++) {
		char name[32];
		std::snprintf(name, sizeof name, "maps/m%05zu.bsp", i);
		entries.push_back({name, m.data});
	}
	return fixture::make_pak(entries);
}

// A full device swallows nothing: neither tool ends with status 0 then, and
// the cleaner's file holds only whole header writes.
TEST(StandardOutput, FullDeviceIsAFailure)
{
	harness::scratch_dir dir;
	const subject s = package(true);
	const std::string path = dir.path(s.file_name);
	fixture::write_file(path, s.data);
	harness::run_options opt;
	opt.stdout_path = "/dev/full";
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 2);
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {}, opt).status, 2);
	EXPECT_EQ(fixture::read_file(path), s.data);
	opt.input = "y\n";
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
	EXPECT_EQ(fixture::read_file(path), after_writes(s, s.write_order.size()));
	opt.input = "n\n";
	fixture::write_file(path, s.data);
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
	EXPECT_EQ(fixture::read_file(path), s.data);

	// A report far larger than the output buffer fails at many writes on
	// the way; the run still goes through every map once and ends with 2.
	const fixture::package p = many_maps(10000);
	const std::string big = dir.path("many.pak");
	fixture::write_file(big, p.data);
	opt.input = "y\n";
	EXPECT_EQ(harness::run(MIPWASH_PATH, {big}, opt).status, 2);
	const bytes after = fixture::read_file(big);
	const std::int64_t header = fixture::make_map({{"x"}}).header_pos[0];
	for (std::size_t i = 0; i < p.filepos.size(); i++) {
		const auto at = static_cast<std::ptrdiff_t>(p.filepos[i] + header);
		ASSERT_EQ(std::string(after.begin() + at, after.begin() + at + 16),
		          std::string("wall", 4) + std::string(12, '\0'))
			<< "map " << i;
	}
	opt.input.clear();
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {big}, opt).status, 2);
}

// A pipe closed by its reader ends a run by SIGPIPE at the next write; with
// SIGPIPE ignored the run goes on to its end and fails with status 2.
TEST(StandardOutput, ClosedPipe)
{
	harness::scratch_dir dir;
	const subject s = package(true);
	const std::string path = dir.path(s.file_name);
	fixture::write_file(path, s.data);
	harness::run_options opt;
	opt.output_limit = 0;
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 128 + SIGPIPE);
	opt.input = "y\n";
	// The prompt is the cleaner's first write, before anything is opened.
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 128 + SIGPIPE);
	EXPECT_EQ(fixture::read_file(path), s.data);

	opt.ignore_sigpipe = true;
	EXPECT_EQ(harness::run(MIPWASH_PATH, {path}, opt).status, 2);
	EXPECT_EQ(fixture::read_file(path), after_writes(s, s.write_order.size()));
	opt.input.clear();
	EXPECT_EQ(harness::run(MIPVIEW_PATH, {path}, opt).status, 2);
}

// A reader that goes away in the middle of a cleaner's run ends it there:
// the maps before are cleaned, the ones after untouched, none half-done. The
// report of 10000 maps is far more than the output buffer and the pipe hold,
// so the run ends early however late the reader closes the pipe.
TEST(StandardOutput, PipeClosedDuringCleaning)
{
	harness::scratch_dir dir;
	const std::size_t count = 10000;
	const fixture::package p = many_maps(count);
	const std::string path = dir.path("many.pak");
	fixture::write_file(path, p.data);
	harness::run_options opt;
	opt.input = "y\n";
	opt.output_limit = wash_prompt.size();
	auto r = harness::run(MIPWASH_PATH, {path}, opt);
	EXPECT_EQ(r.out, wash_prompt);
	EXPECT_EQ(r.status, 128 + SIGPIPE);

	const bytes after = fixture::read_file(path);
	ASSERT_EQ(after.size(), p.data.size());
	const std::int64_t header = fixture::make_map({{"x"}}).header_pos[0];
	std::size_t cleaned = 0;
	bool prefix = true;
	for (std::size_t i = 0; i < count; i++) {
		const std::size_t at = static_cast<std::size_t>(p.filepos[i] + header);
		const std::string name(after.begin() + static_cast<std::ptrdiff_t>(at),
		                       after.begin() + static_cast<std::ptrdiff_t>(at + 16));
		const bool is_clean = name == std::string("wall", 4) + std::string(12, '\0');
		const bool is_old = name == std::string("wall\0old", 8) + std::string(8, '\0');
		ASSERT_TRUE(is_clean || is_old) << "map " << i;
		if (is_clean && cleaned != i)
			prefix = false;
		if (is_clean)
			cleaned++;
	}
	EXPECT_TRUE(prefix);
	EXPECT_GT(cleaned, 0u);
	EXPECT_LT(cleaned, count);
}

// ---- special files ------------------------------------------------------------

// A named pipe given as a map or a package is opened without waiting for a
// writer and fails at its first transfer, in both streams; a run that waits
// is ended after a while and fails the test.
TEST(SpecialFiles, NamedPipeDoesNotBlock)
{
	harness::scratch_dir dir;
	const struct {
		const char* name;
		const char* wash_tail;
		const char* view_tail;
		int wash_status;
	} cases[] = {
		{"x.bsp", "\n- Error: couldn't read bsp header\n", "Error: couldn't read bsp header\n", 2},
		{"x.pak",
		 "Error: couldn't read fileformat header\n"
		 "Error: mismatch of extension and fileformat (something has changed during run)\n",
		 "Error: mismatch of extension and fileformat\n", 2},
	};
	for (const auto& c : cases) {
		const std::string path = dir.path(c.name);
		ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
		for (const bool cleaner : {true, false}) {
			const std::string where = std::string(c.name) + (cleaner ? ", mipwash" : ", mipview");
			// When the run has waited too long, a watchdog opens the pipe for
			// writing, which lets an open that waits for a writer go on, and
			// feeds it zero bytes, which end a read that waits for data.
			std::atomic<bool> done{false}, woke{false};
			std::thread watchdog([&] {
				for (int i = 0; i < 200 && !done; i++)
					std::this_thread::sleep_for(std::chrono::milliseconds(50));
				const char zeros[512] = {};
				while (!done) {
					const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
					if (fd >= 0) {
						woke = true;
						(void)!write(fd, zeros, sizeof zeros);
						close(fd);
					}
					std::this_thread::sleep_for(std::chrono::milliseconds(50));
				}
			});
			harness::run_options opt;
			opt.input = "y\n";
			const auto r = harness::run(cleaner ? MIPWASH_PATH : MIPVIEW_PATH, {path}, opt);
			done = true;
			watchdog.join();
			EXPECT_FALSE(woke) << where << ": the run waited for a writer";
			EXPECT_EQ(r.out, (cleaner ? wash_prompt : view_banner) + "*** Processing \"" + path + "\"\n" +
			                     (cleaner ? c.wash_tail : c.view_tail))
				<< where;
			EXPECT_EQ(r.status, cleaner ? c.wash_status : 0) << where;
		}
	}
}

} // namespace
