// The dispatch shared by the tools: name classification, the signature test,
// and process_file, which opens the named file and hands each map (a lone
// map, or every .bsp entry of a package) to the tool's map handler, and
// returns what the handler found for each.
#ifndef MIPTOOLS_COMMON_DISPATCH_H
#define MIPTOOLS_COMMON_DISPATCH_H

#include <cstdint>
#include <span>
#include <string_view>

#include "common/package.h"
#include "common/records.h"
#include "common/stream.h"

constexpr int FILEFORMAT_NONE = 0;
constexpr int FILEFORMAT_BSP = 1;
constexpr int FILEFORMAT_PAK = 2;

// Whether a and b are the same bytes when ASCII letters are taken without
// their case.
bool equals_ascii_nocase(std::string_view a, std::string_view b);

// Type code of a name's extension: everything from its last '.', compared
// without regard to ASCII case; a '/' or '\' after that dot means no extension.
int chk_extension(std::string_view filename);

// Reads 4 bytes at pos and returns type if they are the signature of type,
// else FILEFORMAT_NONE. short_read tells the caller whether the 4 bytes could
// not be read at all. Prints nothing.
int chk_fileformat(stream& data, std::int64_t pos, int type, bool& short_read);

// What sets one tool's run apart from the others': its texts and rules.
struct tool_flavour {
	const char* name; // as the banner and the usage show it
	open_mode mode;
	package_rules package;
};

// Prints the banner: the tool's name and the notice line, then a blank line.
void print_banner(const tool_flavour& tool);
// How to contact the author, after every usage line; a literal, so that a
// tool's own usage text can be one string.
#define MIPTOOLS_CONTACT_TEXT \
	"\nHow to contact the author:\nReport problems on the miptools project's issue tracker.\n"

// Prints the usage line and how to contact the author.
void print_usage(const tool_flavour& tool);

// A tool's handling of the maps of one file, with whatever the tool keeps
// for the run.
class map_handler {
public:
	// Called once a package's directory has been read, before its first map
	// is announced, with the maps that the walk then hands over.
	virtual void begin_package(stream& data, const package_maps& package);
	// Lists, cleans or checks one map, and reports its own failures.
	virtual map_summary process_bspfile(stream& data, const map_place& place) = 0;

protected:
	~map_handler() = default;
};

// How a run opens the file it is named; the programs open the system's files,
// the tests files held in memory.
class file_opener {
public:
	virtual open_result open(stream& s, const char* path, open_mode mode) const = 0;

protected:
	~file_opener() = default;
};

// The files of the system, through the linked file back end.
const file_opener& system_files();

// How process_file ended, besides what it has printed.
enum class file_result {
	done,         // the file was opened and its maps handed to the tool, whose errors are its own
	error,        // the package could not be read; the message has been printed
	close_failed, // data that the map handler wrote was refused at the close; nothing printed
	not_opened,   // the file could not be opened; the warning has been printed
	unknown_type, // the name ends in neither .bsp nor .pak; the message has been printed
};

// What process_file tells its caller: how it ended, and each map's place and
// summary, in the order handled.
struct file_report {
	file_result result = file_result::done;
	// The message printed for the file as a whole, with its prefix and line
	// end, or null.
	const char* message = nullptr;
	package_maps package; // a package's maps
	map_entry lone{};     // a lone map
	bool has_lone = false;

	std::span<const map_entry> maps() const
	{
		if (has_lone)
			return {&lone, 1};
		return package.maps();
	}
};

file_report process_file(const char* path, const tool_flavour& tool, map_handler& handler,
                         const file_opener& files = system_files());

#endif
