// From the checker's path words to the files that it checks. A word that
// names a folder stands for the maps and packages under it; any other word
// is checked as it is.
//
// The walk of a folder:
// - Every file under it, subfolders included, whose name ends in ".bsp" or
//   ".pak" in any ASCII case is taken: a regular file, a link to one, or a
//   link whose target is missing (the dispatch reports it as a file that
//   cannot be opened). Links to folders found inside are not followed, so
//   that a link cannot lead the walk in a circle; other kinds of file
//   (FIFOs, devices, sockets) are passed over, since opening one could
//   block or means nothing as a map.
// - A word that is itself a link to a folder is followed.
// - The paths come sorted by their bytes within each word, the words in
//   their order. A path is the word, the platform's separator ('/', or '\'
//   on Windows) unless the word already ends in one, and the path inside.
// - A folder that cannot be listed (the word's own or one found inside:
//   permissions, a listing that fails midway, entries whose kind cannot
//   be told) gives an item flagged unreadable in its place in that order,
//   beside whatever else was found: maps in it may have been missed, which
//   the caller reports.
// - A folder whose walk finds nothing and nothing unreadable gives one item
//   flagged folder_empty.
// Memory grows with the number of paths found and of folders waiting to be
// listed, one folder open at a time.
//
// On Windows the names are those of the ANSI functions (FindFirstFileA), so
// a name outside the system's code page comes with '?' in it, and fails to
// open as the path of a missing file.
#ifndef MIPTOOLS_MIPCHECK_PATHS_H
#define MIPTOOLS_MIPCHECK_PATHS_H

#include <string>
#include <vector>

namespace mipcheck {

struct path_item {
	std::string path;          // the word as given, or the path as found under it
	bool folder_empty = false; // path is a folder given that holds no matching file
	bool unreadable = false;   // path is a folder that could not be listed whole
	bool operator==(const path_item&) const = default;
};

// The items of the words, in order: a folder's files (or its empty or
// unreadable items), any other word unchanged, a missing one included.
std::vector<path_item> expand_paths(const std::vector<std::string>& words);

// The path words after wildcard expansion as Windows programs' own start-up
// does it: a word with '*' or '?' becomes the names that FindFirstFileA
// finds for it ("." and ".." left out) behind the word's folder as
// written, sorted by their bytes (the order of the file system's listing
// differs from one file system to the next), or stays as it is when nothing
// matches. Elsewhere the shell has expanded them already: the words come
// back unchanged.
std::vector<std::string> expand_wildcards(const std::vector<std::string>& words);

} // namespace mipcheck

#endif
