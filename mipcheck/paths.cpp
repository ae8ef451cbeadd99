// The walk of the folders named on the checker's command line, and the
// wildcard expansion of its words on Windows. Both read the system's
// listings through its byte-string functions, so that a path reaches the
// dispatch with the bytes that the system gave.
#include "mipcheck/paths.h"

#include <algorithm>
#include <cstddef>
#include <string_view>
#include <utility>

#include "common/classify.h"

#if defined(_WIN32)
#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>
#else
#include <cerrno>
#include <dirent.h>
#include <sys/stat.h>
#endif

namespace mipcheck {

namespace {

#if defined(_WIN32)
constexpr char SEPARATOR = '\\';

bool is_separator(char c)
{
	return c == '\\' || c == '/';
}
#else
constexpr char SEPARATOR = '/';

bool is_separator(char c)
{
	return c == '/';
}
#endif

bool is_map_name(std::string_view name)
{
	return chk_extension(name) != FILEFORMAT_NONE;
}

bool is_dot_entry(std::string_view name)
{
	return name == "." || name == "..";
}

std::string join(const std::string& folder, std::string_view name)
{
	std::string path = folder;
	// On Windows "C:" names the current folder of drive C, which "C:\" is not.
	bool bare = path.empty() || is_separator(path.back());
#if defined(_WIN32)
	bare = bare || (path.size() == 2 && path[1] == ':');
#endif
	if (!bare)
		path += SEPARATOR;
	path += name;
	return path;
}

void add_path(std::vector<path_item>& items, std::string path)
{
	path_item item;
	item.path = std::move(path);
	items.push_back(std::move(item));
}

void add_unreadable(std::vector<path_item>& items, const std::string& folder)
{
	path_item item;
	item.path = folder;
	item.unreadable = true;
	items.push_back(std::move(item));
}

#if defined(_WIN32)

bool is_folder(const std::string& word)
{
	const DWORD attributes = GetFileAttributesA(word.c_str());
	return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
}

// A folder that is a link: a reparse point whose tag stands for another
// name (symbolic links, junctions); other reparse points are folders.
bool is_folder_link(const WIN32_FIND_DATAA& found)
{
	return (found.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
	       (found.dwReserved0 & 0x20000000) != 0;
}

// Lists folder: its matching files into items, its subfolders into pending.
void list_folder(const std::string& folder, std::vector<path_item>& items,
                 std::vector<std::string>& pending)
{
	WIN32_FIND_DATAA found;
	const HANDLE listing = FindFirstFileA(join(folder, "*").c_str(), &found);
	if (listing == INVALID_HANDLE_VALUE) {
		if (GetLastError() != ERROR_FILE_NOT_FOUND)
			add_unreadable(items, folder);
		return;
	}
	do {
		const std::string_view name = found.cFileName;
		if (is_dot_entry(name))
			continue;
		if ((found.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
			if (!is_folder_link(found))
				pending.push_back(join(folder, name));
		} else if (is_map_name(name)) {
			add_path(items, join(folder, name));
		}
	} while (FindNextFileA(listing, &found));
	if (GetLastError() != ERROR_NO_MORE_FILES)
		add_unreadable(items, folder);
	FindClose(listing);
}

#else

bool is_folder(const std::string& word)
{
	struct stat st;
	return stat(word.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Whether the entry at path is taken, passed over or a folder to list,
// as the header says.
enum class entry_kind { take, pass, folder, unknown };

entry_kind kind_of(const std::string& path, std::string_view name)
{
	struct stat st;
	if (lstat(path.c_str(), &st) != 0)
		// Gone since the listing: as if it had not been there.
		return errno == ENOENT ? entry_kind::pass : entry_kind::unknown;
	if (S_ISDIR(st.st_mode))
		return entry_kind::folder;
	if (!is_map_name(name))
		return entry_kind::pass;
	if (S_ISREG(st.st_mode))
		return entry_kind::take;
	if (!S_ISLNK(st.st_mode))
		return entry_kind::pass;
	struct stat target;
	if (stat(path.c_str(), &target) != 0)
		return entry_kind::take;
	return S_ISREG(target.st_mode) ? entry_kind::take : entry_kind::pass;
}

void list_folder(const std::string& folder, std::vector<path_item>& items,
                 std::vector<std::string>& pending)
{
	DIR* listing = opendir(folder.c_str());
	if (!listing) {
		add_unreadable(items, folder);
		return;
	}
	bool whole = true;
	for (;;) {
		errno = 0;
		const dirent* entry = readdir(listing);
		if (!entry) {
			if (errno != 0)
				whole = false;
			break;
		}
		const std::string_view name = entry->d_name;
		if (is_dot_entry(name))
			continue;
		std::string path = join(folder, name);
		switch (kind_of(path, name)) {
		case entry_kind::take:
			add_path(items, std::move(path));
			break;
		case entry_kind::folder:
			pending.push_back(std::move(path));
			break;
		case entry_kind::unknown:
			whole = false;
			break;
		case entry_kind::pass:
			break;
		}
	}
	closedir(listing);
	if (!whole)
		add_unreadable(items, folder);
}

#endif

// The items under the folder word, sorted, appended to items.
void walk(const std::string& word, std::vector<path_item>& items)
{
	const std::size_t first = items.size();
	std::vector<std::string> pending{word};
	while (!pending.empty()) {
		const std::string folder = std::move(pending.back());
		pending.pop_back();
		list_folder(folder, items, pending);
	}
	if (items.size() == first) {
		path_item item;
		item.path = word;
		item.folder_empty = true;
		items.push_back(std::move(item));
		return;
	}
	std::sort(items.begin() + static_cast<std::ptrdiff_t>(first), items.end(),
	          [](const path_item& a, const path_item& b) { return a.path < b.path; });
}

} // namespace

std::vector<path_item> expand_paths(const std::vector<std::string>& words)
{
	std::vector<path_item> items;
	for (const std::string& word : words) {
		if (is_folder(word))
			walk(word, items);
		else
			add_path(items, word);
	}
	return items;
}

#if defined(_WIN32)

std::vector<std::string> expand_wildcards(const std::vector<std::string>& words)
{
	std::vector<std::string> expanded;
	for (const std::string& word : words) {
		if (word.find_first_of("*?") == std::string::npos) {
			expanded.push_back(word);
			continue;
		}
		// The word's folder as written: up to the last separator, or the drive.
		std::size_t folder_end = 0;
		for (std::size_t i = 0; i < word.size(); i++)
			if (is_separator(word[i]) || (i == 1 && word[i] == ':'))
				folder_end = i + 1;
		const std::string folder = word.substr(0, folder_end);

		const std::size_t first = expanded.size();
		WIN32_FIND_DATAA found;
		const HANDLE listing = FindFirstFileA(word.c_str(), &found);
		if (listing != INVALID_HANDLE_VALUE) {
			do {
				const std::string_view name = found.cFileName;
				if (!is_dot_entry(name))
					expanded.push_back(folder + std::string(name));
			} while (FindNextFileA(listing, &found));
			FindClose(listing);
		}
		if (expanded.size() == first)
			expanded.push_back(word);
		else
			std::sort(expanded.begin() + static_cast<std::ptrdiff_t>(first), expanded.end());
	}
	return expanded;
}

#else

std::vector<std::string> expand_wildcards(const std::vector<std::string>& words)
{
	return words;
}

#endif

} // namespace mipcheck
