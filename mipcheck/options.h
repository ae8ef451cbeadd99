// The checker's command line: mipcheck [--json] PATH...
//
// Options come before the first path, and every word from the first path on
// is a path. A word that starts with '-' is an option, except a lone "-",
// which is a path (as for most tools; the dispatch then reports the file
// "-" like any other). "--" ends the options, so that a path such as
// "-x.bsp" can follow it. --help or --version anywhere among the options
// wins over everything else, the first of them when both are given:
// nothing is checked, not even when a word is wrong or no path follows. Any
// other option, or no path at all, gives the usage and status 2.
#ifndef MIPTOOLS_MIPCHECK_OPTIONS_H
#define MIPTOOLS_MIPCHECK_OPTIONS_H

#include <string>
#include <string_view>
#include <vector>

namespace mipcheck {

struct command {
	enum class action {
		check,   // check paths
		help,    // print help_text()
		version, // print version_text()
		usage,   // print usage_text(), status 2
	};
	action what = action::usage;
	bool json = false;              // --json: JSON Lines instead of text
	std::vector<std::string> paths; // for check: the path words as given
};

// argv[0], the program's name, is not looked at.
command parse_command(int argc, const char* const* argv);

// Each with its line ends.
std::string_view usage_text();
std::string_view help_text();
std::string_view version_text();

} // namespace mipcheck

#endif
