// Opening the named file, through the system, with both built programs:
// which failures are refused access (a directory for the cleaner, a
// write-protected file for the cleaner, an unreadable one, a lease held by
// another process) and which are a missing file (every other cause); what the
// lister makes of a directory that it can open; and a named pipe, which must
// not block either program.
#include <gtest/gtest.h>

#include <sys/stat.h>
#ifndef _WIN32
#include <fcntl.h>
#include <unistd.h>
#endif

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "builder.h"
#include "harness.h"
#include "listing.h"
#include "reference.h"
#include "samples.h"

namespace {

using fixture::bytes;
namespace msg = listing::msg;

const std::string& prompt = listing::mipwash_prompt;
const std::string& banner = listing::mipview_banner;

harness::result wash(const std::string& path, const std::string& input = "y\n",
                     harness::run_options opt = {}, const std::string& program = MIPWASH_PATH)
{
	opt.input = input;
	return harness::run(program, {path}, opt);
}

harness::result view(const std::string& path, harness::run_options opt = {},
                     const std::string& program = MIPVIEW_PATH)
{
	return harness::run(program, {path}, opt);
}

// The cleaner is refused `path` (and, answered no, asks and opens nothing);
// the lister shows what `listed` says after the line that names the file.
void expect_refused_to_cleaner(const std::string& path, const std::string& listed)
{
	auto w = wash(path);
	EXPECT_EQ(w.out, prompt + listing::processing(path) + msg::denied);
	EXPECT_EQ(w.status, 0);
	w = wash(path, "n\n");
	EXPECT_EQ(w.out, prompt);
	const auto v = view(path);
	EXPECT_EQ(v.out, banner + listing::processing(path) + listed);
	EXPECT_EQ(v.status, 0);
}

// Every cause of a failed open but refused access is "file not found": a
// missing file or folder, a path through a file, an empty name, a name too
// long, wildcard characters (no expansion of our own), a loop of links. The
// cleaner answered no opens nothing and says nothing.
TEST(Open, OtherCausesAreNotFound)
{
	harness::scratch_dir dir;
	fixture::write_file(dir.path("file.bsp"), samples::dirty_map().data);
	fixture::write_file(dir.path("e1m1.bsp"), samples::dirty_map().data);
	std::vector<std::string> paths = {
		dir.path("absent.bsp"), dir.path("absent.pak"), dir.path("absent.txt"),
		dir.path("absent"), dir.path("absent.BSP"), dir.path("nodir/absent.bsp"),
		dir.path("file.bsp/e1m1.bsp"), "", dir.path(std::string(300, 'x') + ".bsp"),
		dir.path("*.bsp"), dir.path("e?m1.bsp"), dir.path("e1m1.bsp/"),
	};
#ifndef _WIN32
	// Windows gives symbolic links to administrators only (wine: to none).
	std::filesystem::create_symlink("loop.bsp", dir.path("loop.bsp"));
	paths.push_back(dir.path("loop.bsp"));
#endif
	for (const std::string& path : paths) {
		SCOPED_TRACE(path.substr(0, 200));
		auto w = wash(path);
		EXPECT_EQ(w.out, prompt + listing::processing(path) + msg::not_found);
		EXPECT_EQ(w.status, 0);
		w = wash(path, "n\n");
		EXPECT_EQ(w.out, prompt);
		EXPECT_EQ(w.status, 0);
		const auto v = view(path);
		EXPECT_EQ(v.out, banner + listing::processing(path) + msg::not_found);
		EXPECT_EQ(v.status, 0);
	}
	for (const char* name : {"absent.bsp", "absent.pak", "absent.txt", "absent"})
		EXPECT_FALSE(std::filesystem::exists(dir.path(name))) << name << " was created";
}

// The line that names the file is whole at every length of the path, on both
// sides of the length (238 bytes) past which it no longer fits a line of 256.
TEST(Open, ProcessingLineOfEveryLength)
{
	for (const int length : {5, 237, 238, 239, 240, 1000}) {
		const std::string path = std::string(static_cast<std::size_t>(length - 4), 'x') + ".bsp";
		SCOPED_TRACE(length);
		const auto v = view(path);
		EXPECT_EQ(v.out, banner + listing::processing(path) + msg::not_found);
		EXPECT_EQ(v.status, 0);
	}
}

// A directory is refused to the cleaner. On Linux it opens read-only, and
// the lister then fails at its first read with its own message; Windows
// cannot open a directory as a file at all, and refuses it to both.
TEST(Open, Directory)
{
	harness::scratch_dir dir;
	const struct {
		const char* name;
		std::string view_message;
	} cases[] = {
#ifdef _WIN32
		{"maps.bsp", msg::denied},
		{"pak0.pak", msg::denied},
		{"folder", msg::denied},
#else
		{"maps.bsp", listing::view_error(listing::step::header)},
		{"pak0.pak", msg::view_mismatch},
		{"folder", msg::format_none},
#endif
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.name);
		const std::string path = dir.path(c.name);
		std::filesystem::create_directory(path);
		expect_refused_to_cleaner(path, c.view_message);
	}
}

#ifndef _WIN32
// How a test runs the programs as a user without root's right to write and
// read anything: as root, copies of both programs in the scratch folder run
// as nobody; otherwise the programs run as they are.
struct unprivileged {
	harness::run_options opt;
	std::string wash_program = MIPWASH_PATH;
	std::string view_program = MIPVIEW_PATH;
	std::string skip; // why it cannot be done here, if it cannot

	explicit unprivileged(const harness::scratch_dir& dir)
	{
		if (!harness::is_root())
			return;
		const auto uid = harness::unprivileged_uid();
		if (!uid) {
			skip = "no unprivileged user to run as";
			return;
		}
		opt.run_as_uid = *uid;
		wash_program = dir.path("mipwash");
		view_program = dir.path("mipview");
		for (const auto& [from, to] : {std::pair{std::string(MIPWASH_PATH), wash_program},
		                               std::pair{std::string(MIPVIEW_PATH), view_program}}) {
			std::filesystem::copy_file(from, to);
			::chmod(to.c_str(), 0755);
		}
	}
};

// A write-protected file is refused to the cleaner and listed by the lister;
// a file that the user may write is cleaned.
TEST(Open, WriteProtectedFile)
{
	harness::scratch_dir dir;
	const unprivileged as(dir);
	if (!as.skip.empty())
		GTEST_SKIP() << as.skip;
	const fixture::map m = samples::dirty_map();
	const fixture::package p = fixture::make_pak({{"maps/e1m1.bsp", m.data}});
	const std::string map = dir.path("e1m1.bsp");
	const std::string pak = dir.path("pak0.pak");
	const std::string writable = dir.path("writable.bsp");
	const std::string listed = samples::listing_of(samples::dirty_textures());
	const struct {
		std::string path;
		const bytes& data;
		std::string listing;
	} cases[] = {
		{map, m.data, listed},
		{pak, p.data, listing::found("maps/e1m1.bsp") + listed + "\n"},
	};
	for (const auto& c : cases) {
		SCOPED_TRACE(c.path);
		fixture::write_file(c.path, c.data);
		ASSERT_EQ(::chmod(c.path.c_str(), 0444), 0);
		const auto w = wash(c.path, "y\n", as.opt, as.wash_program);
		if (w.status == 127)
			GTEST_SKIP() << "the programs cannot be started as the unprivileged user";
		EXPECT_EQ(w.out, prompt + listing::processing(c.path) + msg::denied);
		EXPECT_EQ(w.status, 0);
		const auto v = view(c.path, as.opt, as.view_program);
		EXPECT_EQ(v.out, banner + listing::processing(c.path) + c.listing);
		EXPECT_EQ(v.status, 0);
		EXPECT_EQ(fixture::read_file(c.path), c.data);
	}
	fixture::write_file(writable, m.data);
	ASSERT_EQ(::chmod(writable.c_str(), 0666), 0);
	const auto w = wash(writable, "y\n", as.opt, as.wash_program);
	EXPECT_EQ(w.out, prompt + listing::processing(writable) + listing::wash_count(samples::dirty_present));
	EXPECT_EQ(w.status, 0);
	EXPECT_EQ(reference::difference(fixture::read_file(writable),
	                                reference::washed(m.data, samples::present(m))),
	          "");
}

// A file that may not be read is refused to both, as is a file in a folder
// that may not be searched.
TEST(Open, UnreadableFile)
{
	harness::scratch_dir dir;
	const unprivileged as(dir);
	if (!as.skip.empty())
		GTEST_SKIP() << as.skip;
	const bytes data = samples::dirty_map().data;
	std::vector<std::string> paths = {dir.path("secret.bsp")};
	fixture::write_file(paths[0], data);
	ASSERT_EQ(::chmod(paths[0].c_str(), 0), 0);
	if (harness::is_root()) {
		std::filesystem::create_directory(dir.path("closed"));
		paths.push_back(dir.path("closed/m.bsp"));
		fixture::write_file(paths[1], data);
		ASSERT_EQ(::chmod(dir.path("closed").c_str(), 0700), 0);
	}
	for (const std::string& path : paths) {
		SCOPED_TRACE(path);
		const auto w = wash(path, "y\n", as.opt, as.wash_program);
		if (w.status == 127)
			GTEST_SKIP() << "the programs cannot be started as the unprivileged user";
		EXPECT_EQ(w.out, prompt + listing::processing(path) + msg::denied);
		EXPECT_EQ(w.status, 0);
		const auto v = view(path, as.opt, as.view_program);
		EXPECT_EQ(v.out, banner + listing::processing(path) + msg::denied);
		EXPECT_EQ(v.status, 0);
	}
}
#endif

// A lease that another process holds on the file (file servers take them)
// refuses an open that it conflicts with, which does not wait for it: that
// is refused access, not a missing file. A read lease refuses only the
// cleaner's open for writing, a write lease both. Once the lease is gone
// the same file is cleaned.
TEST(Open, FileUnderALease)
{
	const fixture::map m = samples::dirty_map();
	const std::string listed = samples::listing_of(samples::dirty_textures());
	for (const bool write_lease : {false, true}) {
		SCOPED_TRACE(write_lease ? "write lease" : "read lease");
		harness::scratch_dir dir;
		const std::string path = dir.path("e1m1.bsp");
		fixture::write_file(path, m.data);
		{
			const harness::file_lease lease(path, write_lease);
			if (!lease.refused().empty())
				GTEST_SKIP() << lease.refused();
			expect_refused_to_cleaner(path, write_lease ? msg::denied : listed);
		}
		EXPECT_EQ(fixture::read_file(path), m.data);
		const auto w = wash(path);
		EXPECT_EQ(w.out, prompt + listing::processing(path) + listing::wash_count(samples::dirty_present));
		EXPECT_EQ(reference::difference(fixture::read_file(path),
		                                reference::washed(m.data, samples::present(m))),
		          "");
	}
}

#ifndef _WIN32
// A named pipe given as a map or a package is opened without waiting for a
// writer and fails at its first transfer. A run that waits would never end
// by itself: a watchdog then opens the pipe for writing, which lets an open
// that waits go on, and feeds it zero bytes, which end a read that waits,
// and the test fails. Its patience is long, so that only a run that waits
// for the pipe, not a run slowed by a loaded machine, meets it.
TEST(SpecialFiles, NamedPipeDoesNotBlock)
{
	constexpr auto patience = std::chrono::seconds(60);
	harness::scratch_dir dir;
	const struct {
		const char* name;
		std::string wash_tail;
		std::string view_tail;
	} cases[] = {
		{"x.bsp", listing::wash_error(listing::step::header), listing::view_error(listing::step::header)},
		{"x.pak", msg::signature_read + msg::wash_mismatch, msg::view_mismatch},
	};
	for (const auto& c : cases) {
		const std::string path = dir.path(c.name);
		ASSERT_EQ(mkfifo(path.c_str(), 0600), 0) << c.name;
		for (const bool cleaner : {true, false}) {
			SCOPED_TRACE(std::string(c.name) + (cleaner ? ", mipwash" : ", mipview"));
			std::mutex mutex;
			std::condition_variable ended;
			bool done = false, woke = false;
			std::thread watchdog([&] {
				std::unique_lock<std::mutex> lock(mutex);
				if (ended.wait_for(lock, patience, [&] { return done; }))
					return;
				const char zeros[512] = {};
				while (!done) {
					lock.unlock();
					const int fd = open(path.c_str(), O_WRONLY | O_NONBLOCK);
					if (fd >= 0) {
						(void)!write(fd, zeros, sizeof zeros);
						close(fd);
					}
					lock.lock();
					woke = woke || fd >= 0;
					ended.wait_for(lock, std::chrono::milliseconds(50), [&] { return done; });
				}
			});
			harness::run_options opt;
			opt.input = "y\n";
			const auto r = harness::run(cleaner ? MIPWASH_PATH : MIPVIEW_PATH, {path}, opt);
			{
				const std::lock_guard<std::mutex> lock(mutex);
				done = true;
			}
			ended.notify_all();
			watchdog.join();
			EXPECT_FALSE(woke) << "the run waited for a writer";
			EXPECT_EQ(r.out, (cleaner ? prompt : banner) + listing::processing(path) +
			                     (cleaner ? c.wash_tail : c.view_tail));
			EXPECT_EQ(r.status, cleaner ? 2 : 0);
		}
	}
}
#endif

} // namespace
