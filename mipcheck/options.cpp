// Reading the checker's command line into what the run does, and the texts
// that the command line alone asks for.
#include "mipcheck/options.h"

#include "common/text_face.h"
#include "miptools_version.h"

// A macro, so that the texts that start with it are single literals.
#define MIPCHECK_USAGE_LINE "Usage: MipCheck [--json] <bsp or pak file or folder>...\n"

namespace mipcheck {

command parse_command(int argc, const char* const* argv)
{
	command parsed;
	command::action asked = command::action::check; // help or version, the first given
	bool wrong = false;
	int i = 1;
	for (; i < argc; i++) {
		const std::string_view word = argv[i];
		if (word.size() < 2 || word[0] != '-')
			break;
		if (word == "--") {
			i++;
			break;
		}
		if (word == "--json") {
			parsed.json = true;
		} else if (word == "--help" || word == "--version") {
			if (asked == command::action::check)
				asked = word == "--help" ? command::action::help : command::action::version;
		} else {
			wrong = true;
		}
	}
	if (asked != command::action::check) {
		parsed.what = asked;
		return parsed;
	}
	for (; i < argc; i++)
		parsed.paths.emplace_back(argv[i]);
	parsed.what = wrong || parsed.paths.empty() ? command::action::usage : command::action::check;
	if (parsed.what == command::action::usage)
		parsed.paths.clear();
	return parsed;
}

std::string_view usage_text()
{
	return MIPCHECK_USAGE_LINE MIPTOOLS_CONTACT_TEXT;
}

std::string_view help_text()
{
	return MIPCHECK_USAGE_LINE
	       "  --json     one JSON object per line instead of text\n"
	       "  --help     this text; nothing is checked\n"
	       "  --version  the version; nothing is checked\n"
	       "  --         every word after it is a path\n"
	       "Exit status 0: cleaning would change nothing\n"
	       "Exit status 1: cleaning would change bytes\n"
	       "Exit status 2: a map or a file cannot be checked or predicted, or a wrong command line\n";
}

std::string_view version_text()
{
	return "mipcheck (miptools) " MIPTOOLS_VERSION "\n";
}

} // namespace mipcheck
