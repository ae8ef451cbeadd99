// Shared by both fuzz targets: each input becomes a scratch file that a whole
// run of the tool processes. The input's first byte chooses the file's name
// by its value modulo 3 (0: a map, ".bsp"; 1: a package, ".pak"; 2: neither,
// ".dat"); the rest is its content.
// The tools' output is sent to the null device once, before the first input.
#ifndef MIPTOOLS_FUZZ_INPUT_FILE_H
#define MIPTOOLS_FUZZ_INPUT_FILE_H

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <string>
#include <system_error>

namespace fuzz_input {

#if defined(_WIN32)
constexpr const char* null_device = "NUL";
#else
constexpr const char* null_device = "/dev/null";
#endif

// A folder of this process's own, removed at exit.
inline const std::filesystem::path& scratch_folder()
{
	static const std::filesystem::path folder = [] {
		std::random_device rd;
		std::filesystem::path p = std::filesystem::temp_directory_path() /
		                          ("miptools-fuzz-" + std::to_string(rd()) + std::to_string(rd()));
		std::filesystem::create_directories(p);
		if (!std::freopen(null_device, "w", stdout))
			std::abort();
		return p;
	}();
	// Registered once the folder is made, so that the removal runs before
	// the folder's name is destroyed at exit, not after.
	static const bool removed_at_exit = std::atexit([] {
		std::error_code ec;
		std::filesystem::remove_all(scratch_folder(), ec);
	}) == 0;
	(void)removed_at_exit;
	return folder;
}

// Writes the input's content to the scratch file that its first byte names
// and returns that file's name; empty for an empty input.
inline std::string write(const std::uint8_t* data, std::size_t size)
{
	if (size == 0)
		return {};
	static const char* const names[] = {"input.bsp", "input.pak", "input.dat"};
	const std::string path = (scratch_folder() / names[data[0] % 3]).string();
	std::FILE* f = std::fopen(path.c_str(), "wb");
	if (!f)
		std::abort();
	if (size > 1 && std::fwrite(data + 1, 1, size - 1, f) != size - 1)
		std::abort();
	if (std::fclose(f) != 0)
		std::abort();
	return path;
}

// The file's bytes, for checks after a run.
inline std::string read(const std::string& path)
{
	std::string bytes;
	std::FILE* f = std::fopen(path.c_str(), "rb");
	if (!f)
		std::abort();
	char buf[65536];
	for (std::size_t n; (n = std::fread(buf, 1, sizeof buf, f)) > 0;)
		bytes.append(buf, n);
	std::fclose(f);
	return bytes;
}

} // namespace fuzz_input

#endif
