// The folder of real maps and packages that some tests use, and skip,
// saying so, without: MIPTOOLS_REALDATA from the environment when it is set
// at test time (a relative one is taken from the project folder), else the
// build's setting of the same name. Header-only; the test targets define
// MIPTOOLS_REALDATA and MIPTOOLS_SOURCE_DIR.
#ifndef MIPTOOLS_TESTS_REALDATA_H
#define MIPTOOLS_TESTS_REALDATA_H

#include <cstdlib>
#include <filesystem>
#include <string>

inline std::string realdata_folder()
{
	const char* set = std::getenv("MIPTOOLS_REALDATA");
	if (set == nullptr || *set == '\0')
		return MIPTOOLS_REALDATA;
	return (std::filesystem::path(MIPTOOLS_SOURCE_DIR) / set).string();
}

#endif
