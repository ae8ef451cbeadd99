// Behaviour that only Windows shows: text-mode line ends on standard output,
// an argument that reaches the tools without wildcard expansion, and the
// causes of a failed open that count as denied access (a directory, a
// read-only file opened for writing, a file another process holds without
// sharing) against those that count as a missing file.
#include <gtest/gtest.h>

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

#include <filesystem>
#include <string>

#include "builder.h"
#include "harness.h"
#include "listing.h"

namespace {

const std::string& view_banner = listing::mipview_banner;
const std::string& wash_prompt = listing::mipwash_prompt;
const std::string denied = "Warning: can not access file - write protected or a directory?\n";
const std::string not_found = "Warning: file not found\n";

harness::result wash(const std::string& path, bool raw = false)
{
	harness::run_options opt;
	opt.input = "y\n";
	opt.raw_output = raw;
	return harness::run(MIPWASH_PATH, {path}, opt);
}

harness::result view(const std::string& path, bool raw = false)
{
	harness::run_options opt;
	opt.raw_output = raw;
	return harness::run(MIPVIEW_PATH, {path}, opt);
}

using listing::processing;


fixture::map small_map()
{
	return fixture::make_map({{std::string("stone\0old", 9), 64, 32}});
}

std::string listing_of_small_map()
{
	return "1 texture entries with 1 textures\n\"stone" + std::string(51, ' ') + "\"    64    32\n";
}

TEST(WindowsConsole, StandardOutputHasTextModeLineEnds)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("a.bsp");
	fixture::write_file(path, small_map().data);

	auto v = view(path, true);
	EXPECT_EQ(v.out, harness::crlf(view_banner + processing(path) + listing_of_small_map()));
	auto w = wash(path, true);
	EXPECT_EQ(w.out, harness::crlf(wash_prompt + processing(path) + "(1 textures)\n"));
	EXPECT_EQ(w.status, 0);
	// The file itself is binary: no byte was added or changed but the name.
	auto want = small_map().data;
	for (std::size_t i = 5; i < 9; i++)
		want[static_cast<std::size_t>(small_map().header_pos[0]) + i] = 0;
	EXPECT_EQ(fixture::read_file(path), want);
}

TEST(WindowsCommandLine, WildcardsReachTheToolsUnexpanded)
{
	harness::scratch_dir dir;
	const auto m = small_map();
	fixture::write_file(dir.path("a.bsp"), m.data);
	for (const char* pattern : {"*.bsp", "?.bsp", "a.bs?"}) {
		const std::string arg = dir.path(pattern);
		auto v = view(arg);
		EXPECT_EQ(v.out, view_banner + processing(arg) + not_found) << pattern;
		auto w = wash(arg);
		EXPECT_EQ(w.out, wash_prompt + processing(arg) + not_found) << pattern;
		EXPECT_EQ(w.status, 0) << pattern;
	}
	EXPECT_EQ(fixture::read_file(dir.path("a.bsp")), m.data);
	// A blank inside the one argument is no separator either.
	const std::string spaced = dir.path("two words.bsp");
	fixture::write_file(spaced, m.data);
	EXPECT_EQ(view(spaced).out, view_banner + processing(spaced) + listing_of_small_map());
}

TEST(WindowsOpen, DirectoryIsDenied)
{
	harness::scratch_dir dir;
	for (const char* name : {"maps.bsp", "pak0.pak"}) {
		const std::string path = dir.path(name);
		std::filesystem::create_directory(path);
		EXPECT_EQ(view(path).out, view_banner + processing(path) + denied) << name;
		auto w = wash(path);
		EXPECT_EQ(w.out, wash_prompt + processing(path) + denied) << name;
		EXPECT_EQ(w.status, 0) << name;
	}
}

TEST(WindowsOpen, ReadOnlyFileIsDeniedToTheCleanerOnly)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("ro.bsp");
	const auto m = small_map();
	fixture::write_file(path, m.data);
	ASSERT_TRUE(SetFileAttributesA(path.c_str(), FILE_ATTRIBUTE_READONLY));
	EXPECT_EQ(view(path).out, view_banner + processing(path) + listing_of_small_map());

	// Wine keeps the attribute as the file's Unix write permission, which a
	// process running as root passes; then nothing here can deny the write.
	HANDLE probe = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr,
	                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
	if (probe != INVALID_HANDLE_VALUE) {
		CloseHandle(probe);
		GTEST_SKIP() << "the read-only attribute does not stop a write open here "
		                "(wine running as root)";
	}
	auto w = wash(path);
	EXPECT_EQ(w.out, wash_prompt + processing(path) + denied);
	EXPECT_EQ(w.status, 0);
	EXPECT_EQ(fixture::read_file(path), m.data);
}

TEST(WindowsOpen, FileHeldWithoutSharingIsDenied)
{
	harness::scratch_dir dir;
	const std::string path = dir.path("held.bsp");
	const auto m = small_map();
	fixture::write_file(path, m.data);
	HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING,
	                       FILE_ATTRIBUTE_NORMAL, nullptr);
	ASSERT_NE(h, INVALID_HANDLE_VALUE);
	auto w = wash(path);
	auto v = view(path);
	CloseHandle(h);
	EXPECT_EQ(w.out, wash_prompt + processing(path) + denied);
	EXPECT_EQ(w.status, 0);
	EXPECT_EQ(v.out, view_banner + processing(path) + denied);
	EXPECT_EQ(fixture::read_file(path), m.data);
}

TEST(WindowsOpen, OtherCausesAreNotFound)
{
	harness::scratch_dir dir;
	const std::string cases[] = {
		dir.path("missing.bsp"),
		dir.path("no such folder\\e1m1.bsp"),
		dir.path("a<b.bsp"),
		dir.path("a|b.pak"),
		// The harness must quote these so that they arrive as one argument.
		dir.path("a\"b.bsp"),
		dir.path("back\\\\\"slash.bsp"),
		dir.path("ends in a folder\\"),
	};
	for (const std::string& path : cases) {
		EXPECT_EQ(view(path).out, view_banner + processing(path) + not_found) << path;
		auto w = wash(path);
		EXPECT_EQ(w.out, wash_prompt + processing(path) + not_found) << path;
		EXPECT_EQ(w.status, 0) << path;
	}
}

} // namespace
